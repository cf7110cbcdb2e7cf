#include "addressbook/entry_walk.h"

#include "addressbook/list_entry.h"
#include "addressbook/name_service_list.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vimbridge {

namespace {

constexpr uint32_t continuingKind = 1;

bool isStart(const VimReference& position) { return position.kind == 0 && position.index == 0; }

int32_t indexOf(const VimReference& position) { return static_cast<int32_t>(position.index); }

void setIndex(VimReference& position, int32_t index) { position.index = static_cast<uint32_t>(index); }

// Wraps rather than overflowing; an index that wraps negative lies outside the book.
void stepIndex(VimReference& position, int32_t by) { position.index += static_cast<uint32_t>(by); }
void stepIndexBack(VimReference& position, int32_t by) { position.index -= static_cast<uint32_t>(by); }

// The move that, with the read of one entry, advances the list by the skip.
int32_t moveAfterRead(int32_t skip) { return skip == INT32_MIN ? INT32_MIN : skip - 1; }

bool isListedFilter(uint32_t filter) {
    return filter == VIM_AB_ENTRY_USER || filter == VIM_AB_ENTRY_GROUP || filter == VIM_AB_ENTRY_ALL;
}

// From an all-zero position going backwards: the position just past the last entry. Sets
// empty when the book has no entry.
VimStatus startAfterLast(EntryWalk& request, bool& empty) {
    NSHANDLE list = request.list;
    int32_t entries = 0;
    if (!isMoveResult(NSLISTSEEK(list, NS_SEEK_TO_END, &entries))) return VIM_FAILURE;
    empty = entries == 0;
    if (empty) return VIM_SUCCESS;
    request.position = VimReference{continuingKind, static_cast<uint32_t>(entries)};
    return placeBeforeFirst(list) == NS_SUCCESS ? VIM_SUCCESS : VIM_FAILURE;
}

// Moves the list to the entry skip places after the last one examined. Sets outside when
// that place is not in the book.
VimStatus moveToContinuation(EntryWalk& request, bool& outside) {
    stepIndex(request.position, request.skip);
    int32_t moved = 0;
    if (!isMoveResult(NSLISTSEEK(request.list, indexOf(request.position), &moved))) return VIM_FAILURE;
    outside = moved != indexOf(request.position);
    return VIM_SUCCESS;
}

// Whether the entry's kind is what the filter asks for; none when its record lacks the
// group flag.
std::optional<bool> passesFilter(FieldBytes entryRecord, uint32_t filter) {
    if (filter == VIM_AB_ENTRY_ALL) return true;
    std::optional<bool> isGroup = entryIsGroup(entryRecord);
    if (!isGroup) return std::nullopt;
    return *isGroup == (filter == VIM_AB_ENTRY_GROUP);
}

// What the enumeration needs of one list entry: whether the filter takes it and, if so, a
// copy of its identifier record.
struct ExaminedEntry {
    bool wanted = false;
    std::vector<unsigned char> identifier;
};

VimStatus examineEntry(const void* block, uint32_t filter, ExaminedEntry& examined) {
    FieldBytes entryRecord = entryRecordOf(block);
    if (!entryRecord) return VIM_FAILURE;
    std::optional<bool> wanted = passesFilter(entryRecord, filter);
    if (!wanted) return VIM_FAILURE;
    examined.wanted = *wanted;
    if (!examined.wanted) return VIM_SUCCESS;
    std::optional<IdentifierRecord> identifier = entryIdentifierOf(entryRecord);
    if (!identifier) return VIM_FAILURE;
    examined.identifier.assign(identifier->bytes, identifier->bytes + identifier->size);
    return VIM_SUCCESS;
}

VimStatus readEntries(EntryWalk& request) {
    VimReference& position = request.position;
    const NSHANDLE list = request.list;
    for (uint16_t returned = 0;;) {
        if (indexOf(position) < 0) {
            request.count = returned;
            setIndex(position, 0);
            return VIM_SUCCESS;
        }
        void* block = nullptr;
        NSSTATUS result = NSGETENTRIES(list, 1, &block);
        if (result != NS_SUCCESS) {
            stepIndexBack(position, request.skip);
            request.count = returned;
            return result == NS_END_OF_LIST ? VIM_SUCCESS : VIM_FAILURE;
        }
        if (returned == request.count) {
            stepIndexBack(position, request.skip);
            request.count = returned;
            request.more = 1;
            return VIM_SUCCESS;
        }
        // The block is the name service's only until the list moves, so what is needed of
        // it is taken before the move to the next entry.
        ExaminedEntry examined;
        VimStatus examination = examineEntry(block, request.filter, examined);
        int32_t moved = 0;
        if (!isMoveResult(NSLISTSEEK(list, moveAfterRead(request.skip), &moved))) return VIM_FAILURE;
        if (examination != VIM_SUCCESS) return examination;
        if (!examined.wanted) {
            stepIndex(position, request.skip);
            continue;
        }

        EntryToRead entry{examined.identifier.data(), &position, list, returned, request.form};
        if (VimStatus status = readEntryAttributes(request.book, entry, request.descriptors, request.descriptorCount)) {
            position = request.saved;
            return status;
        }
        ++returned;
        stepIndex(position, request.skip);
    }
}

}  // namespace

VimStatus walkEntries(EntryWalk& request) {
    if (placeBeforeFirst(request.list) != NS_SUCCESS) return VIM_FAILURE;
    if (isStart(request.position) && request.skip < 0) {
        bool empty = false;
        if (VimStatus status = startAfterLast(request, empty)) return status;
        if (empty) {
            request.count = 0;
            return VIM_SUCCESS;
        }
    }
    if (request.filter == VIM_AB_ENTRY_NONE) {
        request.count = 0;
        return VIM_SUCCESS;
    }
    if (!isListedFilter(request.filter)) {
        request.position = request.saved;
        return VIM_INVALID_SELECTOR;
    }
    if (request.position.kind == continuingKind) {
        bool outside = false;
        if (VimStatus status = moveToContinuation(request, outside)) return status;
        if (outside) {
            request.count = 0;
            request.more = 0;
            setIndex(request.position, 0);
            return VIM_SUCCESS;
        }
    }
    request.position.kind = continuingKind;
    return readEntries(request);
}

}  // namespace vimbridge
