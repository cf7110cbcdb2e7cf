// Address books for the commands that list, look through or edit them: opening a book by
// the name a user gives, walking its entries or a group's members, printing an entry.
#pragma once

#include "vim.h"

#include <cstddef>
#include <functional>
#include <string>

namespace ostrelle {

struct BookEntry {
    std::string name;
    uint32_t type = 0;  // VIM_AB_ENTRY_USER or VIM_AB_ENTRY_GROUP
    std::string address;
};

using EntryVisitor = std::function<void(const BookEntry&)>;

// Calls each with every entry of book that filter admits (VIM_AB_ENTRY_ALL, _USER or
// _GROUP), in the book's order; the status of the first enumeration that fails.
VimStatus forEachEntry(VimAddressBook* book, uint32_t filter, const EntryVisitor& each);

// The same for the members of the group named group, in the order they were added.
VimStatus forEachMember(VimAddressBook* book, const std::string& group, const EntryVisitor& each);

// One line on standard output: "user", the name and the address, or "group" and the
// name, separated by tabs.
void printEntry(const BookEntry& entry);

// The longest name, address or note an entry gives whole (a VIM record's field, its
// terminator not counted).
inline constexpr size_t longestEntryText = sizeof(VimName::value) - 1;

// The text in double quotes, safe to print.
std::string quoted(const std::string& text);

// An address book opened for a command, closed when the command is done with it.
class OpenedBook {
public:
    // bookName: a name from `ostrelle books`, VIM_PUBLIC or VIM_PRIVATE. When the book
    // cannot be opened, says why on standard error and holds no book.
    OpenedBook(VimSession* session, const std::string& bookName);
    OpenedBook(const OpenedBook&) = delete;
    OpenedBook& operator=(const OpenedBook&) = delete;
    ~OpenedBook();

    VimAddressBook* get() const { return book_; }
    explicit operator bool() const { return book_ != nullptr; }
    const std::string& name() const { return name_; }
    // Closes the book now; the status of the close.
    VimStatus close();

private:
    VimAddressBook* book_ = nullptr;
    std::string name_;
};

// Says why a change of book failed ("what: why") and returns the exit status 1; a refusal
// of the public list says that its administrator keeps it.
int failedChange(const std::string& what, const OpenedBook& book, VimStatus status);

}  // namespace ostrelle
