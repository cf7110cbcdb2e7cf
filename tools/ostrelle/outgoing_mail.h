// What the sending commands share: the message the options describe, and composing it.
#pragma once

#include "command.h"

#include <optional>
#include <string>
#include <vector>

namespace ostrelle {

struct OutgoingMail {
    std::vector<std::string> to, cc, bcc;
    std::string subject;
    std::vector<std::string> attachments;  // paths, shown under their base names
    std::optional<std::string> bodyFile;   // the body's file, when --body-file is given
};

// The message until it is sent: a message that was not sent is closed on the way out.
class ComposedMessage {
public:
    ComposedMessage() = default;
    ComposedMessage(const ComposedMessage&) = delete;
    ComposedMessage& operator=(const ComposedMessage&) = delete;
    ~ComposedMessage() {
        if (handle_ != nullptr) VIMCLOSEMESSAGE(handle_);
    }
    VimMessage** out() { return &handle_; }
    VimMessage* get() const { return handle_; }
    void sent() { handle_ = nullptr; }

private:
    VimMessage* handle_ = nullptr;
};

// Adds each address as a recipient of recipientClass; prints the error and gives 1 when one
// cannot be added, else 0.
int addRecipients(VimMessage* message, uint32_t recipientClass, const std::vector<std::string>& addresses);

// The options of both commands.
extern const std::vector<Option> outgoingMailOptions;

// The message of the options, or nothing after printing the usage error (exit status 2).
std::optional<OutgoingMail> outgoingMailOf(const Arguments& arguments);

// The body: the --body-file's bytes, else standard input, read only as far as longest bytes
// (and one more, to tell a longer body). Nothing after printing one error line.
std::optional<std::string> readBody(const OutgoingMail& mail, std::optional<size_t> longest = std::nullopt);
// Prints that the body is longer than a message holds; the exit status 1.
int bodyTooLong();

// Every recipient: To, then Cc, then Bcc.
std::vector<std::string> allRecipients(const OutgoingMail& mail);

// The name an attachment is shown under: the file's base name.
std::string shownName(const std::string& path);

// "sent to A, B; cc C; bcc D; 2 attachments"
std::string describeSent(const OutgoingMail& mail);

}  // namespace ostrelle
