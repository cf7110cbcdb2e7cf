// Envelopes that the Simple MAPI layer parsed, kept by Maildir file name. A delivered
// message never changes and its flags live in its file name, so an envelope found here for
// a listing's entry is still right: a second walk over a big mailbox needs only the
// directory listing.
//
// One cache per Maildir folder, shared by every Mailbox and session of the process. The
// envelope is stored as given, so it must not hold what the flags say (read state): the
// caller derives that from MessageEntry::flags.
#pragma once

#include "mailbox.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace postoffice {

struct Envelope {
    std::optional<std::string> subject;
    std::optional<std::string> senderName;
    std::optional<std::string> senderAddress;
    std::optional<std::string> dateReceived;  // "YYYY/MM/DD HH:MM"
    std::optional<std::string> messageId;     // the Message-ID header, when wanted
    std::string extra;                        // anything else the caller keeps, its own encoding
};

class EnvelopeCache {
public:
    // The cache of the Maildir at folder.
    static EnvelopeCache& of(const std::filesystem::path& folder);

    std::optional<Envelope> find(const MessageEntry& entry) const;
    void store(const MessageEntry& entry, Envelope envelope);
    void forget(const MessageEntry& entry);
    size_t size() const;
    void clear();

private:
    // Beyond this many envelopes the cache starts over: a bound on memory.
    static constexpr size_t maxEntries = 1'000'000;

    mutable std::mutex lock_;
    std::unordered_map<std::string, Envelope> envelopes_;  // by MessageEntry::baseName
};

}  // namespace postoffice
