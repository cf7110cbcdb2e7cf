// ostrelle smi-send: the same message as `ostrelle send`, through SMISENDMAIL alone, under
// the mail system's current session (the profile's default user), without any dialog.
#include "command.h"
#include "outgoing_mail.h"
#include "smi.h"

#include <iostream>

namespace ostrelle {
namespace {

// Statuses without a text of their own share the default; runSmiSend prints the number beside it,
// so they can still be told apart.
const char* smiStatusText(SmiStatus status) {
    switch (status) {
        case SMI_FAILURE: return "the mail system refused the request";
        case SMI_ATTACHMENT_NOT_FOUND: return "attachment not found";
        case SMI_INSUFFICIENT_MEMORY: return "out of memory";
        case SMI_NAME_NOT_FOUND: return "unknown recipient";
        case SMI_NOT_SUPPORTED: return "not supported";
        case SMI_OPEN_FAILURE: return "cannot open an attachment";
        case SMI_TOO_MANY_FILES: return "too many attachments";
        case SMI_TOO_MANY_RECIPIENTS: return "too many recipients";
        case SMI_USER_CANCELLED: return "cancelled";
        default: return "mail system error";
    }
}

// Each record keeps only a pointer into the caller's string, so the addresses must stay alive and
// unchanged until the send is over. The loop binds by reference for the same reason: a copy would
// die with each pass and leave the pointer dangling.
void appendRecipients(std::vector<SmiRecipient>& out, uint32_t recipientClass,
                      const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses)
        out.push_back(SmiRecipient{recipientClass, 0, nullptr, 0, address.c_str()});
}

int runSmiSend(const Arguments& arguments, VimSession*) {
    std::optional<OutgoingMail> mail = outgoingMailOf(arguments);
    if (!mail) return usageStatus;
    std::optional<std::string> body = readBody(*mail);
    if (!body) return 1;

    std::vector<SmiRecipient> recipients;
    appendRecipients(recipients, SMI_TO, mail->to);
    appendRecipients(recipients, SMI_CC, mail->cc);
    appendRecipients(recipients, SMI_BCC, mail->bcc);
    // All names are stored before a pointer into one is taken. Growing the vector moves its
    // strings, and a short string may keep its characters inside itself, so a pointer taken
    // earlier could dangle.
    std::vector<std::string> names;
    for (const std::string& path : mail->attachments) names.push_back(shownName(path));
    std::vector<SmiFile> files;
    for (size_t i = 0; i < names.size(); ++i)
        files.push_back(SmiFile{mail->attachments[i].c_str(), names[i].c_str(), 0});

    // An empty list goes as count 0 with a null pointer, since data() of an empty vector need not
    // be null.
    SmiStatus status = SMISENDMAIL(0, static_cast<uint32_t>(recipients.size()),
                                   recipients.empty() ? nullptr : recipients.data(),
                                   static_cast<uint32_t>(files.size()),
                                   files.empty() ? nullptr : files.data(), mail->subject.c_str(),
                                   body->c_str(), 0, 0, 0);
    if (status != SMI_SUCCESS)
        return fail(std::string("the message was not sent: ") + smiStatusText(status) + " (" +
                    std::to_string(status) + ")");
    std::cout << describeSent(*mail) << "\n";
    return 0;
}

// runSmiSend ignores its session parameter, hence false where watch and whoami, which use theirs,
// pass true.
const CommandRegistration smiSendCommand(Command{
    "smi-send", "smi-send --to A [--to B] [--cc C] [--bcc D] --subject S [--attach FILE]... [--body-file F]",
    "sends the same message through SMISENDMAIL as the profile's default user", outgoingMailOptions, false, runSmiSend});

}  // namespace
}  // namespace ostrelle
