// Envelopes read through the post office's envelope cache: a message file is parsed once,
// later walks over the mailbox only look its envelope up by file name.
#pragma once

#include "mail_texts.h"

#include "envelope_cache.h"
#include "mailbox.h"

#include <functional>
#include <optional>

namespace simplemapi {

// The envelope of entry's message; null when the message is gone. When the cache holds
// nothing for the message, missing (if given) is called and the cache asked again before
// the file is read.
std::optional<MailEnvelope> cachedEnvelope(postoffice::Mailbox& mailbox, postoffice::EnvelopeCache& cache,
                                           const postoffice::MessageEntry& entry,
                                           const std::function<void()>& missing = {});

// The cache's form of an envelope and back; recipients travel in its extra text. The
// cache outlives the process, so an entry in another form (null) is parsed again.
postoffice::Envelope toCacheForm(const MailEnvelope& envelope);
std::optional<MailEnvelope> fromCacheForm(postoffice::Envelope cached);

}  // namespace simplemapi
