// What a message says about itself, as plain UTF-8 texts: the parser fills these from a
// message file, the reader turns them into Simple MAPI records.
#pragma once

#include "simplemapi.h"

#include <optional>
#include <string>
#include <vector>

namespace simplemapi {

struct MailAddress {
    std::optional<std::string> name;
    std::optional<std::string> address;
};

struct MailRecipient {
    ULONG recipClass = MAPI_TO;
    MailAddress who;
};

struct MailEnvelope {
    std::optional<std::string> subject;
    std::optional<MailAddress> originator;
    std::vector<MailRecipient> recipients;
};

struct MailAttachment {
    std::optional<std::string> fileName;  // the name the message gives, as given
    std::string path;                     // where its decoded data was written
};

struct MailContent {
    MailEnvelope envelope;
    std::optional<std::string> noteText;
    std::vector<MailAttachment> attachments;
};

}  // namespace simplemapi
