// ostrelle match BOOK TEXT [--prefix]: the first entry of an address book whose name is
// TEXT (or, with --prefix, begins with it), ignoring the case of A to Z, printed as
// `ostrelle entries` prints it.
#include "address_books.h"
#include "command.h"
#include "printable.h"

namespace ostrelle {
namespace {

// The entry a match handed back, read through its reference.
VimStatus readEntry(VimAddressBook* book, VimReference reference, BookEntry& entry) {
    char name[sizeof(VimName::value)] = {};
    uint32_t type = 0;
    VimAddress address{};
    const VimAttributeDescriptor attributes[] = {{VIM_AB_ATTR_NAME, sizeof name, name},
                                                 {VIM_AB_ATTR_TYPE, sizeof type, &type},
                                                 {VIM_AB_ATTR_ADDRESS, sizeof address, &address}};
    if (VimStatus status = VIMGETABENTRYATTRIBUTES(book, reference, nullptr, 3, attributes)) return status;
    entry = BookEntry{name, type, address.value};
    return VIM_SUCCESS;
}

int matchEntry(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 2) return usageError("match takes an address book and a text");
    const std::string& text = arguments.positional()[1];
    OpenedBook book(session, arguments.positional()[0]);
    if (!book) return 1;
    const uint32_t matchType = arguments.flag("prefix") ? VIM_AB_MATCH_PREFIX : VIM_AB_MATCH_NAME;
    VimReference reference{}, position{};
    VimStatus status = VIMMATCHADDRESSBOOK(book.get(), VimReference{}, nullptr, VIM_AB_ATTR_NAME, text.c_str(),
                                           matchType, &reference, &position);
    if (status == VIM_NO_MATCH) return fail("no entry of " + printable(book.name().c_str()) + " matches \"" +
                                            printable(text.c_str()) + "\"");
    BookEntry entry;
    if (status == VIM_SUCCESS) status = readEntry(book.get(), reference, entry);
    if (status != VIM_SUCCESS) return fail("cannot search the address book", status);
    printEntry(entry);
    return 0;
}

const CommandRegistration registration(
    {"match",
     "match BOOK TEXT [--prefix]",
     "the first entry of an address book named TEXT, ignoring case",
     {{"prefix", false, nullptr, "the first entry whose name begins with TEXT"}},
     true,
     matchEntry});

}  // namespace
}  // namespace ostrelle
