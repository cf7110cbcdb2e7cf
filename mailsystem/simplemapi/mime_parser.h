// Reads message files with GMime. A Maildir can hold anything, so every file is outside
// input: whatever it contains, the parser gives what it can and never writes anywhere but
// into the files its caller makes for the attachments.
#pragma once

#include "mail_texts.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace simplemapi {

// A file made for one attachment's decoded data; the parser writes and closes fd.
struct AttachmentFile {
    int fd = -1;
    std::string path;
};

// Makes the file for an attachment, given the attachment's own name when it has one.
using AttachmentFileMaker = std::function<AttachmentFile(const std::optional<std::string>& name)>;

// The header of the message in the open file fd (not taken over), read without the body.
// fileSize (if given) receives the file's size when the reads met its end.
MailEnvelope parseEnvelope(int fd, std::optional<uint64_t>* fileSize = nullptr);

// The same for a header block already in memory (up to and with its empty line).
MailEnvelope parseEnvelopeText(std::string_view header);

// The whole message in fd: envelope, the plain-text body decoded to UTF-8 and, when
// makeFile is given, each attachment decoded into a file of its own. Parts are streamed
// from the file, never loaded whole. Throws Failure(MAPI_E_ATTACHMENT_WRITE_FAILURE) when
// an attachment's data cannot be written.
MailContent parseMessage(int fd, const AttachmentFileMaker* makeFile);

}  // namespace simplemapi
