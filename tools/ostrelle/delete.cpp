// ostrelle delete N [N...]: removes messages from the inbox, numbered as the listing
// numbered them before any of them was removed.
#include "command.h"
#include "inbox.h"
#include "printable.h"

#include <set>
#include <string>

namespace ostrelle {
namespace {

int removeMessages(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().empty()) return usageError("delete takes one or more message numbers");
    std::set<uint32_t> numbers;
    for (const std::string& word : arguments.positional()) {
        std::optional<uint32_t> number = messageNumber(word);
        if (!number) return fail("not a message number: " + printable(word.c_str()));
        numbers.insert(*number);
    }
    Inbox inbox;
    VimStatus status = inbox.open(session);
    if (status != VIM_SUCCESS) return fail("cannot open the inbox", status);
    // Finding the highest number makes the container meet every message up to it, in inbox
    // order: message N is then slot N - 1, and stays so while messages are removed.
    std::optional<VimReference> highest = findMessage(inbox.get(), *numbers.rbegin(), status);
    if (status != VIM_SUCCESS) return fail("cannot list the inbox", status);
    if (!highest) return fail("no message " + std::to_string(*numbers.rbegin()) + " in the inbox; nothing deleted");
    for (uint32_t number : numbers) {
        status = VIMREMOVEMESSAGE(inbox.get(), VimReference{highest->kind, number - 1});
        if (status != VIM_SUCCESS) return fail("cannot delete message " + std::to_string(number), status);
    }
    return 0;
}

const CommandRegistration registration({"delete",
                                         "delete N [N...]",
                                         "removes messages N..., numbered as list numbers them now",
                                         {},
                                         true,
                                         removeMessages});

}  // namespace
}  // namespace ostrelle
