// ostrelle reply N [--all] and ostrelle forward N --to A [--to B]... [--sender-line]: message N
// is extracted into a private temporary file and opened again from it, as the VIM calls
// derive replies and forwards only from such a message; the derived message gets the body
// from standard input and is sent.
#include "command.h"
#include "extracted_file.h"
#include "message_view.h"
#include "outgoing_mail.h"
#include "refusal.h"

#include <algorithm>
#include <iostream>
#include <string_view>

namespace ostrelle {
namespace {

// The message N that a reply or forward starts from, opened from its extracted copy.
int openSource(VimSession* session, const std::string& word, OpenedMessage& source) {
    PrivateFile file;
    if (int failure = file.create()) return failure;
    if (int failure = extractNumberedMessage(session, word, file.path())) return failure;
    return openExtracted(session, file.path(), source);
}

// Whether the message's sender has an address to answer: mail without a From header comes
// with an empty sender.
bool namesSender(VimMessage* message) {
    VimRecipient sender{};
    VimAttributeDescriptor descriptor{VIM_HEADER_FROM, sizeof sender, &sender};
    return VIMGETMESSAGEHEADER(message, 1, &descriptor) == VIM_SUCCESS && sender.address.value[0] != '\0';
}

// Derives the reply or forward from message N; with sourceText, also reads N's text into it.
int derive(VimSession* session, const std::string& word, uint32_t derivation, uint32_t flags,
           ComposedMessage& derived, std::string* sourceText = nullptr) {
    OpenedMessage source;
    if (int failure = openSource(session, word, source)) return failure;
    if (derivation == VIM_DERIVE_REPLY && !namesSender(source.get()))
        return fail("message " + word + " names no sender to answer");
    VimStatus status = VIMCREATEDERIVEDMAILMESSAGE(source.get(), derivation, flags, derived.out());
    if (status != VIM_SUCCESS) return fail("cannot make the new message", status);
    if (sourceText != nullptr)
        status = forEachTextPiece(source.get(), [&](std::string_view piece) { sourceText->append(piece); });
    if (status != VIM_SUCCESS) return fail("cannot read the text of message " + word, status);
    return 0;
}

// The lines of text, each after "> " (an empty one as ">"), without the line ends at its end.
std::string quoted(std::string_view text) {
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::string quote;
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        quote += line.empty() ? ">\n" : "> " + std::string(line) + "\n";
        start = end + 1;
    }
    return quote;
}

int appendText(VimMessage* message, const std::string& text) {
    VimItemData data{static_cast<uint32_t>(text.size()), const_cast<char*>(text.data()), 0, nullptr};
    VimStatus status = VIMSETMESSAGEITEM(message, VIM_ITEM_NOTE_TEXT, VIM_TYPE_TEXT, 0, nullptr, &data);
    if (status == VIM_INSUFFICIENT_MEMORY) return bodyTooLong();
    if (status != VIM_SUCCESS) return fail("cannot add the text", status);
    return 0;
}

// The body from standard input, after the password line with --password-stdin.
int appendBody(VimMessage* message) {
    std::optional<std::string> body = readBody(OutgoingMail{}, 65535);
    if (!body) return 1;
    if (body->empty()) return 0;
    if (body->back() != '\n') *body += '\n';
    return appendText(message, *body);
}

std::string recipientsOf(VimMessage* message) {
    std::string to;
    std::string cc;
    recipientsText(message, VIM_RECIPIENT_TO, to);
    recipientsText(message, VIM_RECIPIENT_CC, cc);
    return cc.empty() ? to : to + "; cc " + cc;
}

int send(VimSession* session, ComposedMessage& message, const std::vector<std::string>& addresses) {
    std::string recipients = recipientsOf(message.get());
    VimStatus status = VIMSENDMESSAGE(message.get(), 0, nullptr);
    if (status == VIM_FAILURE)
        if (std::optional<std::string> why = refusedRecipient(session, addresses)) return fail("not sent: " + *why);
    if (status != VIM_SUCCESS) return fail("not sent", status);
    message.sent();
    std::cout << "sent to " << recipients << "\n";
    return 0;
}

int reply(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("reply takes one message number");
    ComposedMessage derived;
    uint32_t flags = arguments.flag("all") ? VIM_DERIVE_REPLY_TO_ALL : 0;
    std::string sourceText;
    if (int failure = derive(session, arguments.positional()[0], VIM_DERIVE_REPLY, flags, derived, &sourceText))
        return failure;
    if (int failure = appendBody(derived.get())) return failure;
    if (int failure = appendText(derived.get(), quoted(sourceText))) return failure;
    return send(session, derived, {});
}

int forward(const Arguments& arguments, VimSession* session) {
    if (arguments.positional().size() != 1) return usageError("forward takes one message number");
    const std::vector<std::string>& to = arguments.values("to");
    if (to.empty()) return usageError("a forward needs at least one --to recipient");
    ComposedMessage derived;
    uint32_t flags = arguments.flag("sender-line") ? VIM_DERIVE_SENDER_LINE : 0;
    if (int failure = derive(session, arguments.positional()[0], VIM_DERIVE_FORWARD, flags, derived)) return failure;
    if (int failure = addRecipients(derived.get(), VIM_RECIPIENT_TO, to)) return failure;
    if (int failure = appendBody(derived.get())) return failure;
    return send(session, derived, to);
}

const CommandRegistration replyCommand(
    {"reply", "reply N [--all]",
     "answers message N: to its sender (with --all its recipients as copies), subject \"Re: ...\"; the body "
     "from standard input, then message N's text quoted with \"> \"",
     {{"all", false, nullptr, "also to every recipient of message N, as copies"}}, true, reply});
const CommandRegistration forwardCommand(
    {"forward", "forward N --to A [--to B]... [--sender-line]",
     "passes message N's text on, subject \"Fwd: [...]\"; text from standard input follows it (no attachments)",
     {{"to", true, "ADDRESS", "a recipient (login, name or address); repeat for more"},
      {"sender-line", false, nullptr, "starts the text with a line naming message N's sender"}},
     true, forward});

}  // namespace
}  // namespace ostrelle
