// The MapiMessage records that MAPIReadMail hands out. Each record and every block it
// points to live in one arena of this library (not the kernel heap), remembered by the
// record's address until MAPIFreeBuffer releases them together.
#pragma once

#include "mail_texts.h"

#include <string>

namespace simplemapi {

// A new record holding content: its envelope (originator, always present, To/Cc/Bcc
// recipients, subject),
// note text and attachment files, with the given date text and message flags.
MapiMessage* makeMessageRecord(const MailContent& content, const std::string& dateReceived, FLAGS flags);

// Releases a record from makeMessageRecord and all it points to; false, and nothing
// released, for any other address.
bool releaseMessageRecord(const void* record);

}  // namespace simplemapi
