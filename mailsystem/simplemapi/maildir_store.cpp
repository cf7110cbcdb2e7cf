#include "maildir_store.h"

#include "cached_envelope.h"

#include <unistd.h>

#include <utility>

namespace simplemapi {

namespace {

// Where earlier versions kept the envelope cache, inside the Maildir (other Maildir tools
// take it for a stray file): removed when met.
void removeCacheInMaildir(const std::filesystem::path& maildir) {
    for (const char* name : {"ostrelle-envelopes.db", "ostrelle-envelopes.db-wal", "ostrelle-envelopes.db-shm"})
        ::unlink((maildir / name).c_str());
}

StoreEntry shownEntry(const postoffice::MessageEntry& entry) { return StoreEntry{entry.id, entry.unread(), entry.delivered}; }

}  // namespace

MaildirStore::MaildirStore(postoffice::Mailbox mailbox, const std::filesystem::path& cacheFile)
    : mailbox_(std::move(mailbox)), envelopes_(postoffice::EnvelopeCache::of(cacheFile)), readAhead_(envelopes_) {
    removeCacheInMaildir(mailbox_.folder());
}

std::optional<postoffice::MessageEntry> MaildirStore::listed(std::string_view id) {
    if (found_ && found_->id == id) return found_;
    return mailbox_.find(id);
}

std::optional<StoreEntry> MaildirStore::next(std::string_view seed, bool unreadOnly) {
    walked_ = mailbox_.next(seed, unreadOnly);
    if (!walked_) return std::nullopt;
    return shownEntry(*walked_);
}

std::optional<StoreEntry> MaildirStore::find(std::string_view id) {
    found_ = std::exchange(walked_, std::nullopt);
    if (!found_ || found_->id != id) found_ = mailbox_.find(id);
    if (!found_) return std::nullopt;
    return shownEntry(*found_);
}

std::optional<MailEnvelope> MaildirStore::envelope(const StoreEntry& entry) {
    std::optional<postoffice::MessageEntry> found = listed(entry.id);
    if (!found) return std::nullopt;
    return cachedEnvelope(mailbox_, envelopes_, *found, [&] { readAhead_.reachFor(mailbox_, *found); });
}

files::UniqueFd MaildirStore::open(const StoreEntry& entry, TempFolder&) {
    std::optional<postoffice::MessageFile> file = mailbox_.open(entry.id);
    return files::UniqueFd(file ? file->release() : -1);
}

bool MaildirStore::markSeen(const StoreEntry& entry) {
    found_.reset();
    return mailbox_.markSeen(entry.id);
}

bool MaildirStore::remove(const StoreEntry& entry) {
    std::optional<postoffice::MessageEntry> found = listed(entry.id);
    walked_.reset();
    found_.reset();
    if (!found || !mailbox_.remove(found->id)) return false;
    envelopes_.forget(*found);
    return true;
}

void MaildirStore::close() {
    readAhead_.stop();
    envelopes_.flush(mailbox_);
}

}  // namespace simplemapi
