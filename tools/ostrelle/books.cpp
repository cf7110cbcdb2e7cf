// ostrelle books: the address books the session can see, one name per line, as
// `ostrelle entries` accepts them.
#include "command.h"
#include "printable.h"

#include <cstdio>
#include <string>
#include <vector>

namespace ostrelle {
namespace {

constexpr uint16_t batch = 16;
constexpr uint32_t nameSize = sizeof(VimName::value);

int listBooks(const Arguments& arguments, VimSession* session) {
    if (!arguments.positional().empty()) return usageError("books takes no arguments");
    std::vector<char> names(size_t{batch} * nameSize);
    VimAttributeDescriptor name{VIM_AB_ATTR_NAME, nameSize, names.data()};
    VimReference position{};
    // more starts at 1 so that the first batch is always asked for; position carries the place
    // from one call to the next. When a later call fails, the names of the earlier batches have
    // already been printed.
    for (uint16_t more = 1; more != 0;) {
        // The call changes count to the number of names it gave, so the full room is set again for
        // each batch.
        uint16_t count = batch;
        VimStatus status = VIMENUMERATEADDRESSBOOKS(session, &position, 1, 1, &name, &count, &more);
        if (status != VIM_SUCCESS) return fail("cannot list the address books", status);
        // Names lie nameSize bytes apart however short they are.
        for (uint16_t i = 0; i < count; ++i) std::printf("%s\n", printable(&names[size_t{i} * nameSize]).c_str());
    }
    return 0;
}

const CommandRegistration registration({"books", "books", "the address books the session can open", {}, true, listBooks});

}  // namespace
}  // namespace ostrelle
