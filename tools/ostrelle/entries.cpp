// ostrelle entries BOOK [--users|--groups]: the entries of an address book, one per line:
// "user", the name and the address, or "group" and the name, separated by tabs. BOOK is a
// name from `ostrelle books`, or VIM_PUBLIC or VIM_PRIVATE.
#include "command.h"
#include "printable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

constexpr uint16_t batch = 16;
constexpr uint32_t nameSize = sizeof(VimName::value);

struct EntryBuffers {
    std::vector<char> names = std::vector<char>(size_t{batch} * nameSize);
    std::vector<uint32_t> types = std::vector<uint32_t>(batch);
    std::vector<VimAddress> addresses = std::vector<VimAddress>(batch);
};

void printEntry(const EntryBuffers& buffers, uint16_t i) {
    std::string name = printable(&buffers.names[size_t{i} * nameSize]);
    if (buffers.types[i] == VIM_AB_ENTRY_GROUP)
        std::printf("group\t%s\n", name.c_str());
    else
        std::printf("user\t%s\t%s\n", name.c_str(), printable(buffers.addresses[i].value).c_str());
}

VimStatus printEntries(VimAddressBook* book, uint32_t filter) {
    EntryBuffers buffers;
    VimAttributeDescriptor attributes[] = {
        {VIM_AB_ATTR_NAME, nameSize, buffers.names.data()},
        {VIM_AB_ATTR_TYPE, sizeof(uint32_t), buffers.types.data()},
        {VIM_AB_ATTR_ADDRESS, sizeof(VimAddress), buffers.addresses.data()},
    };
    VimReference position{};
    for (uint16_t more = 1; more != 0;) {
        uint16_t count = batch;
        VimStatus status = VIMENUMERATEADDRESSBOOKENTRIES(book, VimReference{}, nullptr, &position, 1, 3, attributes,
                                                          &count, filter, nullptr, &more);
        if (status != VIM_SUCCESS) return status;
        for (uint16_t i = 0; i < count; ++i) printEntry(buffers, i);
    }
    return VIM_SUCCESS;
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
    status = printEntries(book, filter);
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
