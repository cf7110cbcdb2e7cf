// VIMENUMERATEADDRESSBOOKS: the containers of the name service's hierarchy, every skip-th
// one from the client's position, with the attributes the client asks for.
#include "addressbook/attribute_element.h"
#include "addressbook/list_entry.h"
#include "addressbook/name_service_list.h"
#include "frame/boundary.h"
#include "session/session_record.h"

#include <cstdlib>

namespace {

using namespace vimbridge;

// Marks a position that an earlier call has moved: its index is then the number of entries to seek
// past before reading.
constexpr uint32_t continuingKind = 1;
constexpr uint32_t bookValueOf86 = 102;
constexpr uint32_t bookTypeValue = VIM_TYPE_NAME;

bool isStart(const VimReference& position) { return position.kind == 0 && position.index == 0; }

// Read as signed so that a backward walk can step below zero, which readBooks takes as the end.
int32_t indexOf(const VimReference& position) { return static_cast<int32_t>(position.index); }

// Wraps rather than overflowing; an index that wraps negative ends the enumeration.
void stepIndex(VimReference& position, int32_t by) { position.index += static_cast<uint32_t>(by); }

// 32-bit values go to buffer + 4·i whatever the element size; texts to element i.
VimStatus writeBookValue(const VimAttributeDescriptor& descriptor, uint16_t book, uint32_t value) {
    // The element size is only a lower bound here, not the stride: with elements of 16 bytes, the
    // value of book 3 still goes to byte 12.
    if (VimStatus status = checkElementSize(descriptor, sizeof value)) return status;
    putValue32(static_cast<unsigned char*>(descriptor.buffer) + size_t{book} * sizeof value, value);
    return VIM_SUCCESS;
}

VimStatus writeBookText(const VimAttributeDescriptor& descriptor, uint16_t book, const char* text) {
    // A null text means that the entry's name could not be read; it must stop here, because
    // writeTextElement takes its length at once.
    if (text == nullptr) return VIM_FAILURE;
    return writeTextElement(descriptor, book, text);
}

const char* bookDisplayName(const void* block) { return entryNameOf(entryRecordOf(block)); }

// The container's name from the identifier record, not the entry's display name: this is the text
// that VIMOPENADDRESSBOOK compares with the name it is given.
const char* bookOpenName(const void* block) {
    std::optional<IdentifierRecord> identifier = entryIdentifierOf(entryRecordOf(block));
    return identifier ? containerName(*identifier) : nullptr;
}

VimStatus writeBookAttribute(const VimAttributeDescriptor& descriptor, uint16_t book, const void* block) {
    if (descriptor.buffer == nullptr) return VIM_BAD_PARAM;
    switch (descriptor.selector) {
        case VIM_AB_ATTR_DISPLAY_NAME: return writeBookText(descriptor, book, bookDisplayName(block));
        case VIM_AB_ATTR_NAME: return writeBookText(descriptor, book, bookOpenName(block));
        case VIM_AB_ATTR_86: return writeBookValue(descriptor, book, bookValueOf86);
        case VIM_AB_ATTR_TYPE: return writeBookValue(descriptor, book, bookTypeValue);
        default: return VIM_INVALID_SELECTOR;
    }
}

// Stops at the first attribute that fails; those before it are already in the client's buffers.
VimStatus writeBookAttributes(const VimAttributeDescriptor* descriptors, uint16_t descriptorCount,
                              uint16_t book, const void* block) {
    for (uint16_t d = 0; d < descriptorCount; ++d)
        if (VimStatus status = writeBookAttribute(descriptors[d], book, block)) return status;
    return VIM_SUCCESS;
}

// position, count and more refer to the client's own variables, so each change is seen by the
// client at once. count comes in as the number of books wanted and goes out as the number
// returned.
struct BookRequest {
    NSHANDLE list;
    VimReference& position;
    int32_t skip;
    const VimAttributeDescriptor* descriptors;
    uint16_t descriptorCount;
    uint16_t& count;
    uint16_t& more;
};

// Reads on from where the list stands, returning every skip-th entry until the count is
// reached (one more entry is read to tell whether more follow) or the list ends.
VimStatus readBooks(BookRequest& request) {
    // With skip 3 and count 2, entries 1 and 2 are passed over and 3 is returned, then 6. Entry 7
    // is read only to set more; the index stays at 6, so the next call begins with entry 7.
    VimReference& position = request.position;
    // Widened before the absolute value is taken, because that of the lowest int32_t, 2147483648,
    // fits uint32_t but not int32_t.
    const uint32_t passOver = static_cast<uint32_t>(std::llabs(int64_t{request.skip}));
    const int32_t step = request.skip > 0 ? 1 : -1;
    uint32_t untilReturned = passOver;
    for (uint16_t returned = 0;;) {
        void* block = nullptr;
        NSSTATUS result = NSGETENTRIES(request.list, 1, &block);
        // A negative index is a normal end, whatever the read gave; otherwise only NS_END_OF_LIST
        // is. Either way count becomes the number of books returned so far.
        if (indexOf(position) < 0 || result != NS_SUCCESS) {
            request.count = returned;
            return indexOf(position) < 0 || result == NS_END_OF_LIST ? VIM_SUCCESS : VIM_FAILURE;
        }
        if (returned == request.count) {
            request.more = 1;
            return VIM_SUCCESS;
        }
        // Moves for passed-over entries too, so the index counts entries read, not books returned.
        stepIndex(position, step);
        if (--untilReturned != 0) continue;
        untilReturned = passOver;
        if (VimStatus status = writeBookAttributes(request.descriptors, request.descriptorCount, returned, block))
            return status;
        ++returned;
    }
}

VimStatus enumerateBooks(VimSession* session, VimReference* position, int32_t skip, uint16_t descriptorCount,
                         const VimAttributeDescriptor* descriptors, uint16_t* count, uint16_t* more) {
    if (session == nullptr) return VIM_INVALID_OBJECT;
    if (position == nullptr || descriptors == nullptr || count == nullptr || more == nullptr) return VIM_BAD_PARAM;
    // A skip of 0 would make the countdown in readBooks wrap from 0 to 4294967295. A fresh
    // position allows only a skip of 1.
    if (skip == 0 || (isStart(*position) && skip != 1)) return VIM_BAD_PARAM;
    *more = 0;

    // The hierarchy is opened anew for each call, so the client's position is all that carries the
    // enumeration from one call to the next.
    OpenedList hierarchy;
    uint32_t unused = 0;
    if (!hierarchy.opened(NSOPENHIERARCHY(session->nameServiceSession, &unused, hierarchy.receiver())))
        return VIM_FAILURE;
    NSSTATUS placed = skip < 0 ? placeAfterLast(hierarchy.handle()) : placeBeforeFirst(hierarchy.handle());
    if (placed != NS_SUCCESS) return VIM_FAILURE;
    if (position->kind == continuingKind) {
        int32_t moved = 0;
        NSSTATUS result = NSLISTSEEK(hierarchy.handle(), indexOf(*position), &moved);
        if (!isMoveResult(result)) return VIM_FAILURE;
        // The seek ran into the end, so nothing is left to read: no books, and more stays 0.
        if (result == NS_END_OF_LIST) {
            *count = 0;
            return VIM_SUCCESS;
        }
    }
    // Set before reading, so that a position that came in as a start is sought by its index next
    // time.
    position->kind = continuingKind;
    BookRequest request{hierarchy.handle(), *position, skip, descriptors, descriptorCount, *count, *more};
    return readBooks(request);
}

}  // namespace

// To list all books, a client starts with kind 0, index 0 and skip 1, and calls again with the
// same position while more is 1. It sets count anew before each call, and its buffers must have
// room for that many books.
extern "C" VIM_EXPORT VimStatus VIMENUMERATEADDRESSBOOKS(VimSession* session, VimReference* position, int32_t skip,
                                                         uint16_t attributeCount,
                                                         const VimAttributeDescriptor* attributes,
                                                         uint16_t* count, uint16_t* more) {
    return vimbridge::guarded(
        [&] { return enumerateBooks(session, position, skip, attributeCount, attributes, count, more); });
}
