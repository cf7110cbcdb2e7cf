// ostrelle entries BOOK [--users|--groups]: the entries of an address book, one per line:
// "user", the name and the address, or "group" and the name, separated by tabs. BOOK is a
// name from `ostrelle books`, or VIM_PUBLIC or VIM_PRIVATE.
#include "address_books.h"
#include "command.h"

namespace ostrelle {
namespace {

int listEntries(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("entries takes one address book name");
    if (arguments.flag("users") && arguments.flag("groups")) return usageError("give --users or --groups, not both");
    const uint32_t filter = arguments.flag("users")    ? VIM_AB_ENTRY_USER
                            : arguments.flag("groups") ? VIM_AB_ENTRY_GROUP
                                                       : VIM_AB_ENTRY_ALL;
    OpenedBook book(session, arguments.positional()[0]);
    if (!book) return 1;
    VimStatus status = forEachEntry(book.get(), filter, printEntry);
    VimStatus closed = book.close();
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
