// Walking the entries of an address book, for the commands that list or look through them.
#pragma once

#include "vim.h"

#include <functional>
#include <string>

namespace ostrelle {

struct BookEntry {
    std::string name;
    uint32_t type = 0;  // VIM_AB_ENTRY_USER or VIM_AB_ENTRY_GROUP
    std::string address;
};

// Calls each with every entry of book that filter admits (VIM_AB_ENTRY_ALL, _USER or
// _GROUP), in the book's order; the status of the first enumeration that fails.
VimStatus forEachEntry(VimAddressBook* book, uint32_t filter, const std::function<void(const BookEntry&)>& each);

}  // namespace ostrelle
