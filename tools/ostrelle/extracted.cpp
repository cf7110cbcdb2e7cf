// ostrelle extract N FILE: message N of the listing kept as an extracted-message file;
// ostrelle show-extracted FILE: what such a file holds.
#include "command.h"
#include "extracted_file.h"
#include "message_view.h"

namespace ostrelle {
namespace {

int extract(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 2) return usageError("extract takes a message number and a file");
    // The number is passed on as typed. FILE is created before the number is looked at, so a FILE
    // that exists already is reported first, and a bad number leaves no new file behind.
    return extractToNewFile(session, arguments.positional()[0], arguments.positional()[1]);
}

int showExtracted(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("show-extracted takes one file");
    OpenedMessage message;
    // The reason has been printed by the time a nonzero status comes back, so it is returned as it
    // is; printMessage runs only on a message that did open.
    if (int failure = openExtracted(session, arguments.positional()[0], message)) return failure;
    return printMessage(message.get());
}

const CommandRegistration extractCommand({"extract", "extract N FILE",
                                          "message N to a new extracted-message file FILE (sender, subject, date, "
                                          "To and Cc, text; no attachments)",
                                          {}, true, extract});
// Needs a session although it lists no inbox, because openExtracted opens the file through one.
const CommandRegistration showExtractedCommand({"show-extracted", "show-extracted FILE",
                                                "an extracted-message file: sender, recipients, date, subject, text",
                                                {}, true, showExtracted});

}  // namespace
}  // namespace ostrelle
