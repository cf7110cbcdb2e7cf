// Builds outgoing messages with GMime and writes them to a file, attachments streamed
// from their files and base64-encoded on the way.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace simplemapi {

struct OutgoingAddress {
    std::string name;
    std::string address;
};

// An attachment's data is read from fd (open for reading, not taken over).
struct OutgoingAttachment {
    int fd = -1;
    std::string shownName;
};

struct OutgoingMessage {
    OutgoingAddress from;
    std::vector<OutgoingAddress> to;
    std::vector<OutgoingAddress> cc;
    std::string subject;
    std::optional<std::string> noteText;
    std::vector<OutgoingAttachment> attachments;
    std::string domain;  // for the Message-ID
};

// A header text in UTF-8 (text that is not UTF-8 is taken as windows-1252) with every
// line break and other control character turned into a blank, so that no text given by a
// client can start a header of its own.
std::string headerSafe(const std::string& text);

// Writes the message, as an RFC 5322 message with MIME, to fd (not taken over): a note text
// that is not UTF-8 labelled windows-1252, each attachment with the type its name and
// content say (a text file with the charset its first bytes show, by the same rule). Throws
// Failure(MAPI_E_FAILURE) when an attachment cannot be read or the message not written.
void writeMessage(const OutgoingMessage& message, int fd);

}  // namespace simplemapi
