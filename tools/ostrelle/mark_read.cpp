// ostrelle mark-read N: marks message N of the inbox as read.
#include "command.h"
#include "inbox.h"

#include <string>

namespace ostrelle {
namespace {

// The inbox stays open until the marking is done, since the reference is used with its container.
// openNumberedMessage has already printed its error, so its status is passed on as it is.
int markRead(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("mark-read takes one message number");
    Inbox inbox;
    VimReference reference{};
    if (int failure = openNumberedMessage(session, arguments.positional()[0], inbox, reference)) return failure;
    VimStatus status = VIMMARKMESSAGEASREAD(inbox.get(), reference);
    if (status != VIM_SUCCESS) return fail("cannot mark the message read", status);
    return 0;
}

const CommandRegistration registration({"mark-read", "mark-read N", "marks message N read", {}, true, markRead});

}  // namespace
}  // namespace ostrelle
