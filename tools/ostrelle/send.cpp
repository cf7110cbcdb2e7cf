// ostrelle send: composes a message with the VIM calls and sends it under the session.
#include "command.h"
#include "outgoing_mail.h"
#include "refusal.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace ostrelle {
namespace {

// The note text holds the body and one place for each attachment.
constexpr uintmax_t longestNoteText = 65535;

// Three attachments leave 65535 - 3 = 65532 bytes. The min keeps the unsigned subtraction from
// wrapping: with more attachments than places the result is 0.
uintmax_t longestBody(const OutgoingMail& mail) {
    return longestNoteText - std::min<uintmax_t>(mail.attachments.size(), longestNoteText);
}

bool fitsNoteText(uintmax_t bodySize, const OutgoingMail& mail) { return bodySize <= longestBody(mail); }

int addBodyItem(VimMessage* message, const VimItemData& data, const std::string& source) {
    VimStatus status = VIMSETMESSAGEITEM(message, VIM_ITEM_NOTE_TEXT, VIM_TYPE_TEXT, 0, nullptr, &data);
    if (status != VIM_SUCCESS) return fail("cannot add the body from " + source, status);
    return 0;
}

// From a file the library reads the bytes itself; standard input comes in memory.
int addBody(VimMessage* message, const OutgoingMail& mail) {
    // Either fileName or size and buffer are filled in below; the rest stays zero.
    VimItemData data{};
    if (mail.bodyFile) {
        std::error_code error;
        uintmax_t size = std::filesystem::file_size(*mail.bodyFile, error);
        // When the size cannot be found, file_size sets error and returns the largest uintmax_t,
        // which would look like a body too long. The check is skipped then, and the library's own
        // status decides.
        if (!error && !fitsNoteText(size, mail)) return bodyTooLong();
        data.fileName = const_cast<char*>(mail.bodyFile->c_str());
        return addBodyItem(message, data, *mail.bodyFile);
    }
    // No body file is named on this path, so readBody takes standard input; it has printed its
    // error when it gives nothing.
    std::optional<std::string> body = readBody(mail, longestBody(mail));
    if (!body) return 1;
    // The cast loses nothing, as longestBody is at most 65535. The buffer is borrowed from body,
    // which must live until addBodyItem returns.
    data.size = static_cast<uint32_t>(body->size());
    data.buffer = body->data();
    return addBodyItem(message, data, "standard input");
}

// Attaches in the order given and stops at the first failure, which makes runSend drop the whole
// message.
int attachFiles(VimMessage* message, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        VimItemData data{};
        data.fileName = const_cast<char*>(path.c_str());
        std::string name = shownName(path);
        VimStatus status =
            VIMSETMESSAGEITEM(message, VIM_ITEM_ATTACHED_FILE, nullptr, VIM_KIND_FILE, name.c_str(), &data);
        if (status != VIM_SUCCESS) return fail("cannot attach " + path, status);
    }
    return 0;
}

// Fills the message step by step, and the first failure ends it with the error already printed.
// The cast of the subject's length relies on runSend having refused anything above 65535 bytes;
// another caller would have to check that too.
int compose(VimMessage* message, const OutgoingMail& mail) {
    VimStatus status =
        VIMSETMESSAGEHEADER(message, VIM_HEADER_SUBJECT, static_cast<uint16_t>(mail.subject.size()),
                            mail.subject.c_str());
    if (status != VIM_SUCCESS) return fail("cannot set the subject", status);
    if (int failure = addRecipients(message, VIM_RECIPIENT_TO, mail.to)) return failure;
    if (int failure = addRecipients(message, VIM_RECIPIENT_CC, mail.cc)) return failure;
    if (int failure = addRecipients(message, VIM_RECIPIENT_BCC, mail.bcc)) return failure;
    if (int failure = addBody(message, mail)) return failure;
    return attachFiles(message, mail.attachments);
}

int runSend(const Arguments& arguments, VimSession* session) {
    std::optional<OutgoingMail> mail = outgoingMailOf(arguments);
    if (!mail) return usageStatus;
    if (mail->subject.size() > UINT16_MAX) return fail("the subject is too long");
    // Each return from here until sent() closes the unsent message through the destructor.
    ComposedMessage message;
    VimStatus status = VIMCREATEMESSAGE(session, VIM_TYPE_MAIL, message.out());
    if (status != VIM_SUCCESS) return fail("cannot create the message", status);
    if (int failure = compose(message.get(), *mail)) return failure;
    status = VIMSENDMESSAGE(message.get(), 0, nullptr);
    // This status carries no reason, so the address books are searched for the recipient at fault.
    // When they name none, the general error below is printed instead.
    if (status == VIM_FAILURE)
        if (std::optional<std::string> why = refusedRecipient(session, allRecipients(*mail)))
            return fail("not sent: " + *why);
    if (status != VIM_SUCCESS) return fail("not sent", status);
    // Must follow a successful send only: it lets go of the handle, so the destructor no longer
    // closes it.
    message.sent();
    std::cout << describeSent(*mail) << "\n";
    return 0;
}

const CommandRegistration sendCommand(Command{
    "send", "send --to A [--to B] [--cc C] [--bcc D] --subject S [--attach FILE]... [--body-file F]",
    "composes a message and sends it through the VIM calls", outgoingMailOptions, true, runSend});

}  // namespace
}  // namespace ostrelle
