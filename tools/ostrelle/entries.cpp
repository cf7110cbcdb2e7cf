// ostrelle entries BOOK [--users|--groups]: the entries of an address book, one per line:
// "user", the name and the address, or "group" and the name, separated by tabs. BOOK is a
// name from `ostrelle books`, or VIM_PUBLIC or VIM_PRIVATE.
#include "address_books.h"
#include "command.h"
#include "printable.h"

#include <cstdio>
#include <string>

namespace ostrelle {
namespace {

void printEntry(const BookEntry& entry) {
    std::string name = printable(entry.name.c_str());
    if (entry.type == VIM_AB_ENTRY_GROUP)
        std::printf("group\t%s\n", name.c_str());
    else
        std::printf("user\t%s\t%s\n", name.c_str(), printable(entry.address.c_str()).c_str());
}

int listEntries(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("entries takes one address book name");
    if (arguments.flag("users") && arguments.flag("groups")) return usageError("give --users or --groups, not both");
    const uint32_t filter = arguments.flag("users")    ? VIM_AB_ENTRY_USER
                            : arguments.flag("groups") ? VIM_AB_ENTRY_GROUP
                                                       : VIM_AB_ENTRY_ALL;
    const std::string& bookName = arguments.positional()[0];
    VimAddressBook* book = nullptr;
    VimStatus status = VIMOPENADDRESSBOOK(session, bookName.c_str(), &book);
    if (status == VIM_NAME_NOT_FOUND)
        return fail("no address book \"" + printable(bookName.c_str()) + "\" (see ostrelle books)");
    if (status != VIM_SUCCESS)
        return fail("cannot open address book \"" + printable(bookName.c_str()) + "\"", status);
    status = forEachEntry(book, filter, printEntry);
    VimStatus closed = VIMCLOSEADDRESSBOOK(book);
    if (status == VIM_SUCCESS) status = closed;
    if (status != VIM_SUCCESS) return fail("cannot list the address book", status);
    return 0;
}

const CommandRegistration registration(
    {"entries",
     "entries BOOK [--users|--groups]",
     "the entries of an address book: a name from \"books\", VIM_PUBLIC or VIM_PRIVATE",
     {{"users", false, nullptr, "only the users"}, {"groups", false, nullptr, "only the groups"}},
     true,
     listEntries});

}  // namespace
}  // namespace ostrelle
