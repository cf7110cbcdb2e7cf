/*
 * Turns the three kinds of reference into one result, a copied identifier record, so that callers
 * need not care how the entry was named. Names and indexes are looked up by moving the book's
 * shared list, which is left wherever the lookup ended; a handle is answered from the book's kept
 * records without touching the list.
 */
#include "addressbook/entry_reference.h"

#include "addressbook/entry_search.h"
#include "addressbook/identifier_handles.h"
#include "addressbook/list_entry.h"
#include "addressbook/name_service_list.h"
#include "mailmgr.h"

#include <limits>

namespace vimbridge {

namespace {

VimStatus resolveByName(const VimAddressBook& book, const char* name, IdentifierCopy& identifier) {
    if (name == nullptr || book.entryList == 0) return VIM_BAD_PARAM;
    FoundEntry found;
    if (VimStatus status = searchEntry(book, name, matchWholeName, found)) return status;
    identifier = std::move(found.identifier);
    return VIM_SUCCESS;
}

VimStatus resolveByIndex(const VimAddressBook& book, uint32_t index, IdentifierCopy& identifier) {
    // The seek takes a signed distance, so an index above 2147483647 would turn negative in the
    // cast below.
    if (index > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return VIM_FAILURE;
    const auto wanted = static_cast<int32_t>(index);
    int32_t moved = 0;
    void* block = nullptr;
    // The index is 0-based: index 2 seeks over two entries and reads the third. A seek that falls
    // short shows in moved, and an index equal to the entry count fails at the read.
    if (placeBeforeFirst(book.entryList) != NS_SUCCESS || NSLISTSEEK(book.entryList, wanted, &moved) != NS_SUCCESS ||
        moved != wanted || NSGETENTRIES(book.entryList, 1, &block) != NS_SUCCESS)
        return VIM_FAILURE;
    std::optional<IdentifierRecord> record = entryIdentifierOf(entryRecordOf(block));
    if (!record) return VIM_FAILURE;
    identifier.assign(record->bytes, record->bytes + record->size);
    return VIM_SUCCESS;
}

// The book's own copy, whose size word it checked when it kept it.
VimStatus resolveHandle(const VimAddressBook& book, uint32_t handle, IdentifierCopy& identifier) {
    const auto* kept = static_cast<const unsigned char*>(identifierOfHandle(book, handle));
    if (kept == nullptr) return VIM_FAILURE;
    // The record opens with its own total size, size word included, so that word gives the length
    // to copy.
    identifier.assign(kept, kept + readLittleEndian32(kept));
    return VIM_SUCCESS;
}

}  // namespace

VimStatus resolveReference(const VimAddressBook& book, const VimReference& reference, const char* name,
                           IdentifierCopy& identifier) {
    switch (reference.kind) {
        case referenceByName: return resolveByName(book, name, identifier);
        case referenceByIndex: return resolveByIndex(book, reference.index, identifier);
        case referenceResolved: return resolveHandle(book, reference.index, identifier);
        default: return VIM_FAILURE;
    }
}

}  // namespace vimbridge
