// What a mail-manager logon works on: the post office, its directory, and the account of
// the workstation's user. Sessions, lists and entries share it, so that a list or an entry
// stays usable until it is closed, whatever happens to the session it came from.
//
// Also the one place that decides what a session may see (the public list and the user's
// own personal book) and change (its personal book only). Every identifier record a caller
// hands in is checked here.
#pragma once

#include "directory.h"
#include "identifiers.h"
#include "postoffice.h"

#include <memory>
#include <string>
#include <vector>

namespace mailmgr {

inline constexpr const char* publicBookName = "Postoffice Address List";
inline constexpr const char* personalBookName = "Personal Address Book";

struct BookView {
    postoffice::Book book;
    std::string name;
    bool isPrivate = false;
};

struct Workspace {
    Workspace(std::unique_ptr<postoffice::PostOffice> postOffice, postoffice::Account user);

    std::unique_ptr<postoffice::PostOffice> office;
    postoffice::Directory directory;
    postoffice::Account account;
    // The books the session sees, found once: books are never removed, so their ids stay.
    std::vector<BookView> books;
};

// An entry a caller named, as the session may see it.
struct EntryTarget {
    enum class Kind { stored, account, entryClass } kind = Kind::stored;
    Identifier identifier;
    postoffice::DirectoryEntry entry;  // for stored and account entries
    uint32_t entryClass = 0;           // index into the class list
    postoffice::Fields fields;         // for an entry found to be opened: what it holds
};

// The public list, then the user's personal book (created when missing).
const std::vector<BookView>& visibleBooks(Workspace& workspace);

// NS_BAD_IDENTIFIER for a record that is not a book's, NS_ACCESS_DENIED for a book the
// session may not see.
NSSTATUS findBook(Workspace& workspace, const void* record, BookView& book);
// NS_BAD_IDENTIFIER for a record that is not an entry's, NS_ENTRY_NOT_FOUND for an entry
// that does not exist or lies in a book the session may not see.
NSSTATUS findEntry(Workspace& workspace, const void* record, EntryTarget& target);
// findEntry, with the fields of a stored or account entry read as it is found.
NSSTATUS findEntryToOpen(Workspace& workspace, const void* record, EntryTarget& target);

// Whether the session may change what a book holds: only its own user's personal book. The
// public list is the administrator's (ostrelle-po) alone.
bool sessionMayWrite(Workspace& workspace, int64_t bookId);

Identifier identifierOf(const postoffice::DirectoryEntry& entry);
Identifier identifierOf(const BookView& book);

}  // namespace mailmgr
