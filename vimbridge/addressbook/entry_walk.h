// Walking a list of entries by the client's position record: every skip-th entry, forwards
// or backwards, filtered by entry type, each delivered through the entry attribute reader.
// The book's entry enumeration walks the book's list; the group listing walks a group's
// member list with the same steps.
#pragma once

#include "addressbook/address_book_record.h"
#include "addressbook/entry_attributes.h"
#include "mailmgr.h"
#include "vim.h"

#include <cstdint>

namespace vimbridge {

struct EntryWalk {
    const VimAddressBook& book;
    NSHANDLE list;             // the list walked, counted by attribute 269
    VimReference& position;    // the client's record, updated in place
    const VimReference saved;  // the record as passed, put back where a step restores it
    int32_t skip;
    const VimAttributeDescriptor* descriptors;
    uint16_t descriptorCount;
    uint16_t& count;
    uint32_t filter;           // VIM_AB_ENTRY_USER, _GROUP, _ALL, _NONE; others refused
    uint16_t& more;
    EntryForm form;
};

// Places the list, finds where the position says to go on, and reads entries from there.
VimStatus walkEntries(EntryWalk& walk);

}  // namespace vimbridge
