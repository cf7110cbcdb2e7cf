/*
 * Builds a short text summary of a message and asks on the terminal whether to send it. Control
 * returns to the caller only after a yes; every other outcome leaves through fail, so delivery can
 * simply follow the call.
 */
#include "send_confirmation.h"

#include "failure.h"
#include "terminal.h"

namespace simplemapi {

namespace {

// Gives an empty string when no recipient has this class, so the caller can append the result
// unchecked. A named and a nameless recipient give "  To: NAME <ADDRESS>, ADDRESS".
std::string recipientLine(const char* label, ULONG recipClass, const std::vector<ShownRecipient>& recipients) {
    std::string names;
    for (const ShownRecipient& recipient : recipients) {
        if (recipient.recipClass != recipClass) continue;
        if (!names.empty()) names += ", ";
        names += recipient.name.empty() ? recipient.address : recipient.name + " <" + recipient.address + ">";
    }
    return names.empty() ? std::string() : std::string("  ") + label + ": " + printable(names) + "\n";
}

// Compares whole strings: "YES" or "y " counts as a no.
bool isYes(const std::string& answer) { return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes"; }

}  // namespace

void confirmSend(const std::vector<ShownRecipient>& recipients, const std::string& subject, size_t attachmentCount) {
    std::optional<Terminal> terminal = Terminal::open();
    if (!terminal) fail(MAPI_E_FAILURE);
    std::string summary = "Send message\n";
    summary += recipientLine("To", MAPI_TO, recipients);
    summary += recipientLine("Cc", MAPI_CC, recipients);
    summary += recipientLine("Bcc", MAPI_BCC, recipients);
    summary += "  Subject: " + printable(subject) + "\n";
    if (attachmentCount != 0) summary += "  Attachments: " + std::to_string(attachmentCount) + "\n";
    summary += "Send it? [y/N] ";
    std::optional<std::string> answer = terminal->ask(summary, true);
    if (!answer || !isYes(*answer)) fail(MAPI_USER_ABORT);
}

}  // namespace simplemapi
