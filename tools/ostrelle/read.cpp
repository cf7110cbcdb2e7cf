// ostrelle read N: the header (From, To, Cc, Received, Subject) and note text of message N, and
// the names of its attachments. Reading does not mark the message read; "mark-read" does.
#include "command.h"
#include "inbox.h"
#include "message_view.h"

namespace ostrelle {
namespace {

int read(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("read takes one message number");
    Inbox inbox;
    OpenedMessage message;
    if (int failure = openNumberedMessage(session, arguments.positional()[0], inbox, message)) return failure;
    return printMessage(message.get());
}

const CommandRegistration registration({"read", "read N", "message N: header, attachments and text (not marked read)", {}, true, read});

}  // namespace
}  // namespace ostrelle
