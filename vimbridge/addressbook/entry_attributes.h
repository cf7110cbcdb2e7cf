// The entry attribute reader: turns one entry of the name service into the attribute values
// a client asks for, element by element. It serves the book's entry enumeration, the
// single-entry attribute query and, in its group-member form, the listing of a group.
#pragma once

#include "addressbook/address_book_record.h"
#include "mailmgr.h"
#include "vim.h"

#include <cstdint>

namespace vimbridge {

// In the group-member form the entry's name (attributes 53 and 73) is given as a VimName
// that names the member again when handed back to the group calls.
enum class EntryForm { plain, groupMember };

struct EntryToRead {
    const void* identifier;        // the entry's identifier record, as the name service gave it
    const VimReference* reference; // what attributes 76 and 268 report
    NSHANDLE list;                 // the list the entry was found in, counted by attribute 269
    uint16_t element;              // which element of every descriptor receives the values
    EntryForm form;
};

// Opens the entry read-only, writes each descriptor's value in order, and closes the entry.
// Stops at the first descriptor that fails; the values written before it stay.
VimStatus readEntryAttributes(const VimAddressBook& book, const EntryToRead& entry,
                              const VimAttributeDescriptor* descriptors, uint16_t descriptorCount);

}  // namespace vimbridge
