// Handles of kind-2 entry references: a reference's 32-bit value designates a copy of an
// entry's identifier record kept in its address book until the book is closed. Handle n is
// slot n - 1 of the book's table, so 0 designates nothing.
#pragma once

#include "addressbook/address_book_record.h"
#include "addressbook/identifier_record.h"

#include <cstdint>

namespace vimbridge {

// Keeps a copy of the record in the book; its handle, or 0 when memory runs out (the book
// is then unchanged).
uint32_t keepIdentifier(VimAddressBook& book, const IdentifierRecord& record);

// The copy a handle designates; null for a handle the book never gave.
const void* identifierOfHandle(const VimAddressBook& book, uint32_t handle);

// Releases every copy and the table itself.
void releaseIdentifiers(VimAddressBook& book);

}  // namespace vimbridge
