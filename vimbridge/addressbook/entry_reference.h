// Entry references: how a call names one entry of a book (kind 0 by the call's name
// argument, kind 1 by its index in the book's list, kind 2 by a handle that
// VIMMATCHADDRESSBOOK gave), and the resolution that finds its identifier record.
//
// A resolution always yields the call's own copy of the record: a record inside the name
// service's block is good only until the book's list moves, and a call that resolves a
// group and then its member moves the list in between.
#pragma once

#include "addressbook/address_book_record.h"
#include "vim.h"

#include <cstdint>
#include <vector>

namespace vimbridge {

inline constexpr uint32_t referenceByName = 0;
inline constexpr uint32_t referenceByIndex = 1;
inline constexpr uint32_t referenceResolved = 2;

// An identifier record copied out of the name service's block, byte for byte.
using IdentifierCopy = std::vector<unsigned char>;

// The identifier record of the entry the reference names. Kind 0 finds the first entry
// whose name equals name ignoring case (VIM_NO_MATCH when none; VIM_BAD_PARAM when name is
// null); kind 1 an entry inside the book (VIM_FAILURE otherwise); kind 2 a handle of this
// book (VIM_FAILURE otherwise); any other kind is VIM_FAILURE.
VimStatus resolveReference(const VimAddressBook& book, const VimReference& reference, const char* name,
                           IdentifierCopy& identifier);

}  // namespace vimbridge
