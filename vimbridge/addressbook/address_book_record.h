// The address book record behind a client's address book handle.
#pragma once

#include "vim.h"

#include <cstdint>

struct VimAddressBook {
    uint32_t nameServiceSession;  // copied from the session the book was opened under
    uint32_t entryList;           // the name-service list of the book's entries
    void* containerId;            // the book's own copy of its container's identifier record
    // Copies of entry identifier records that kind-2 entry references designate: a
    // reference's 32-bit value cannot hold a pointer, so it holds a handle into this table.
    void** identifierCopies;
    uint32_t identifierCopyCount;
};
