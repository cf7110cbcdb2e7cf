/*
 * Searches by reading the book's list one entry at a time from the start, so the cost grows with
 * the place of the match. The list is shared with the book's other calls and is left just after
 * the match.
 */
#include "addressbook/entry_search.h"

#include "addressbook/list_entry.h"
#include "addressbook/name_service_list.h"
#include "compose/letter_case.h"

namespace vimbridge {

namespace {

// Any type other than '$' is taken as a name start, so callers have to rule out other values
// first.
bool matches(const char* name, const char* text, uint32_t matchType) {
    return matchType == matchWholeName ? equalsIgnoringLetterCase(name, text) : startsIgnoringLetterCase(name, text);
}

}  // namespace

VimStatus searchEntry(const VimAddressBook& book, const char* text, uint32_t matchType, FoundEntry& found) {
    if (placeBeforeFirst(book.entryList) != NS_SUCCESS) return VIM_FAILURE;
    for (uint32_t index = 0;; ++index) {
        void* block = nullptr;
        NSSTATUS result = NSGETENTRIES(book.entryList, 1, &block);
        if (result == NS_END_OF_LIST) return VIM_NO_MATCH;
        if (result != NS_SUCCESS) return VIM_FAILURE;
        FieldBytes entryRecord = entryRecordOf(block);
        const char* name = entryNameOf(entryRecord);
        // An entry without a readable name ends the search instead of being skipped.
        if (name == nullptr) return VIM_FAILURE;
        if (!matches(name, text, matchType)) continue;
        std::optional<IdentifierRecord> identifier = entryIdentifierOf(entryRecord);
        if (!identifier) return VIM_FAILURE;
        found.identifier.assign(identifier->bytes, identifier->bytes + identifier->size);
        // Entries passed over are counted too: in Ann, Bob, Bobby, the name start "bobb" gives
        // index 2.
        found.index = index;
        return VIM_SUCCESS;
    }
}

}  // namespace vimbridge
