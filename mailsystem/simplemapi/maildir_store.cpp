/*
 * Presents a Maildir as a message store, backed by a mailbox listing, an envelope cache and a
 * read-ahead. next() and find() keep the entry they met, so that following calls for the same
 * message need no new lookup; flags tell whether a kept entry still counts. An envelope can be had
 * as a finished record from takeEnvelopeRecord() or through the cache from envelope().
 */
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
    mailbox_.keepListingIn(postoffice::listingFileBeside(cacheFile));
}

// The pointer leads into found_ or looked_, so a later lookup can overwrite what it shows.
const postoffice::MessageEntry* MaildirStore::listed(std::string_view id) {
    if (hasFound_ && found_.id == id) return &found_;
    return mailbox_.find(id, looked_) ? &looked_ : nullptr;
}

void MaildirStore::forgetEntries() {
    hasWalked_ = false;
    hasFound_ = false;
}

std::optional<StoreEntry> MaildirStore::next(std::string_view seed, bool unreadOnly) {
    hasWalked_ = mailbox_.next(seed, unreadOnly, walked_);
    if (!hasWalked_) return std::nullopt;
    return shownEntry(walked_);
}

std::optional<StoreEntry> MaildirStore::find(std::string_view id) {
    if (hasWalked_ && walked_.id == id) {
        // Swapped, not copied, so both entries keep their text buffers. walked_ then holds an
        // older entry, which is why hasWalked_ is cleared below.
        std::swap(found_, walked_);
        hasFound_ = true;
    } else {
        hasFound_ = mailbox_.find(id, found_);
    }
    hasWalked_ = false;
    if (!hasFound_) return std::nullopt;
    return shownEntry(found_);
}

std::optional<MailEnvelope> MaildirStore::envelope(const StoreEntry& entry) {
    const postoffice::MessageEntry* found = listed(entry.id);
    if (found == nullptr) return std::nullopt;
    // A watched mailbox's read-ahead was reached for by takeEnvelopeRecord() already.
    if (mailbox_.changeMark()) return cachedEnvelope(mailbox_, envelopes_, *found);
    return cachedEnvelope(mailbox_, envelopes_, *found, [&] { readAhead_.reachFor(mailbox_, *found, std::nullopt); });
}

MapiMessage* MaildirStore::takeEnvelopeRecord(const StoreEntry& entry, FLAGS messageFlags) {
    const postoffice::MessageEntry* found = listed(entry.id);
    if (found == nullptr) return nullptr;
    std::optional<postoffice::Mailbox::ChangeMark> mark = mailbox_.changeMark();
    // Without a watch nothing shows that a prepared record still matches its file, so none is
    // given.
    if (!mark) return nullptr;
    // What a thread made of the file holds while the watch has seen nothing change since.
    EnvelopeReadAhead::Record record = readAhead_.reachFor(mailbox_, *found, mark);
    // The flags are part of the finished record; one made with others is dropped.
    if (!record || record->flFlags != messageFlags) return nullptr;
    return record.release();
}

files::UniqueFd MaildirStore::open(const StoreEntry& entry, TempFolder&) {
    std::optional<postoffice::MessageFile> file = mailbox_.open(entry.id);
    return files::UniqueFd(file ? file->release() : -1);
}

bool MaildirStore::markSeen(const StoreEntry& entry) {
    // found_ would still show the message as unread.
    hasFound_ = false;
    return mailbox_.markSeen(entry.id);
}

bool MaildirStore::remove(const StoreEntry& entry) {
    const postoffice::MessageEntry* found = listed(entry.id);
    if (found == nullptr) {
        forgetEntries();
        return false;
    }
    // Copied because found leads into a member, while the entry is needed until the cache has been
    // told.
    postoffice::MessageEntry removed = *found;
    forgetEntries();
    if (!mailbox_.remove(removed.id)) return false;
    // Only after the mailbox has removed the message; if that fails, its cached envelope stays.
    envelopes_.forget(removed);
    return true;
}

void MaildirStore::close() {
    // The read-ahead works on the same cache, so it stops before the cache is flushed.
    readAhead_.stop();
    envelopes_.flush(mailbox_);
    mailbox_.saveListing();
}

}  // namespace simplemapi
