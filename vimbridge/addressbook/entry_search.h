// Finding an entry of a book by its name: the first entry in list order whose name equals
// the text ('$') or begins with it ('C'), ignoring the case of A to Z.
#pragma once

#include "addressbook/address_book_record.h"
#include "addressbook/entry_reference.h"
#include "vim.h"

#include <cstdint>

namespace vimbridge {

inline constexpr uint32_t matchWholeName = '$';
inline constexpr uint32_t matchNameStart = 'C';

struct FoundEntry {
    IdentifierCopy identifier;
    uint32_t index = 0;  // 0-based, in the book's list
};

// VIM_NO_MATCH when no entry matches; VIM_FAILURE when the list cannot be read or an
// entry lacks its record, name or identifier.
VimStatus searchEntry(const VimAddressBook& book, const char* text, uint32_t matchType, FoundEntry& found);

}  // namespace vimbridge
