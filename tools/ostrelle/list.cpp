// ostrelle list [--unread]: the inbox, one message a line: number, unread mark, date
// received, sender and subject.
#include "command.h"
#include "inbox.h"
#include "listing.h"

namespace ostrelle {
namespace {

// position starts all zero, so the walk begins at the first message, and the null pointer says
// that the latest date is not wanted. The Inbox closes its container on return, before runCommand
// closes the session.
int list(const Arguments& arguments, VimSession* session) {
    if (!arguments.positional().empty()) return usageError("list takes no arguments");
    Inbox inbox;
    VimStatus status = inbox.open(session);
    if (status != VIM_SUCCESS) return fail("cannot open the inbox", status);
    const uint32_t flags = arguments.flag("unread") ? VIM_ENUMERATE_UNREAD_ONLY : 0;
    VimReference position{};
    status = listMessages(inbox.get(), position, flags, true, nullptr);
    if (status != VIM_SUCCESS) return fail("cannot list the inbox", status);
    return 0;
}

// The false in the option's entry makes unread a plain flag without a value, which list reads
// through flag("unread").
const CommandRegistration registration({"list",
                                         "list [--unread]",
                                         "the inbox: number, unread mark, date received, sender, subject",
                                         {{"unread", false, nullptr, "only unread messages"}},
                                         true,
                                         list});

}  // namespace
}  // namespace ostrelle
