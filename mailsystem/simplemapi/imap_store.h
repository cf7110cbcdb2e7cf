// The store of an account whose mail lives in an INBOX on an IMAP server: one connection
// per session, the listing (UIDs, \Seen, INTERNALDATE) read in one command and kept,
// headers fetched in growing batches ahead of the walk and kept in the post office's
// envelope cache, since a message under one UIDVALIDITY and UID never changes.
//
// An identifier is UIDVALIDITY and UID as ten digits each, "VVVVVVVVVV.UUUUUUUUUU": it
// sorts in delivery order, and once the server changes UIDVALIDITY every older identifier
// names no message (never another one).
//
// The listing is read again when a walk starts (an empty seed); when a walk comes to its
// end, and when an identifier beyond it is asked for, only what came after it is listed. A
// connection that broke is made again on the next call, with the password the session
// keeps in memory.
#pragma once

#include "imap_connection.h"
#include "secret_text.h"
#include "store.h"

#include "envelope_cache.h"
#include "remote_accounts.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace simplemapi {

class ImapStore final : public Store {
public:
    // Fewest and most headers asked for in one fetch: a reader of one message pays for
    // few, a walk over many for a few commands.
    static constexpr size_t firstBatch = 50;
    static constexpr size_t largestBatch = 2000;

    // Logs on (throwing as ImapConnection does); envelopes are kept in the cache file
    // cacheFile.
    ImapStore(postoffice::RemoteAccount remote, const char* password, const std::filesystem::path& cacheFile);

    std::optional<StoreEntry> next(std::string_view seed, bool unreadOnly) override;
    std::optional<StoreEntry> find(std::string_view id) override;
    std::optional<MailEnvelope> envelope(const StoreEntry& entry) override;
    files::UniqueFd open(const StoreEntry& entry, TempFolder& temp) override;
    bool markSeen(const StoreEntry& entry) override;
    bool remove(const StoreEntry& entry) override;
    void close() override;

private:
    ImapConnection& connection();
    void refresh();
    // Lists what came after the listing (all of it again under a new UIDVALIDITY).
    void refreshNew();
    // The listed message of id under the current UIDVALIDITY; null for any other.
    ImapMessage* listed(std::string_view id);
    StoreEntry shown(const ImapMessage& message) const;
    // What the cache knows a message by: its identifier as name and, where a Maildir's
    // cache checks the file's inode and size, its UID and UIDVALIDITY, which never change.
    postoffice::MessageEntry cacheKey(uint32_t uid) const;
    postoffice::FileIdentity cacheIdentity(uint32_t uid) const;
    std::optional<postoffice::Envelope> cached(uint32_t uid);
    // Fetches the headers of the message at position and of those after it that the
    // cache lacks.
    void fetchHeadersFrom(size_t position);

    postoffice::RemoteAccount remote_;
    SecretText password_;
    postoffice::EnvelopeCache& envelopes_;
    std::unique_ptr<ImapConnection> connection_;
    uint32_t uidValidity_ = 0;
    std::vector<ImapMessage> listing_;  // by UID
    bool listed_ = false;
    size_t batch_ = firstBatch;
};

}  // namespace simplemapi
