/*
 * Presents an IMAP INBOX as a message store, working from a listing sorted by UID, a connection
 * remade when broken and an envelope cache. An identifier is first matched to a listed message,
 * whose UID then goes to the server. Since connection() may empty the listing, pointers and
 * positions into it are taken only afterwards. Headers fetched from the server go into the cache
 * and are answered from there. Marking and removing tell the server first and then adjust the
 * listing.
 */
#include "imap_store.h"

#include "cached_envelope.h"
#include "failure.h"
#include "mime_parser.h"
#include "remote_mail.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace simplemapi {

namespace {

constexpr size_t kNumberDigits = 10;

struct ParsedId {
    uint32_t uidValidity = 0;
    uint32_t uid = 0;
};

// The buffer holds two numbers of ten digits, the dot and the closing null. The largest uint32_t
// has ten digits, so nothing is cut off; 7 and 42 give "0000000007.0000000042".
std::string identifier(uint32_t uidValidity, uint32_t uid) {
    char text[2 * kNumberDigits + 2];
    std::snprintf(text, sizeof text, "%010u.%010u", uidValidity, uid);
    return text;
}

// The whole text must be digits: from_chars takes no sign or leading blank for an unsigned value,
// and stopping early counts as failure. Ten digits can still overflow, as 9999999999 does, which
// gives nullopt.
std::optional<uint32_t> numberOf(std::string_view digits) {
    uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<ParsedId> parseId(std::string_view id) {
    if (id.size() != 2 * kNumberDigits + 1 || id[kNumberDigits] != '.') return std::nullopt;
    std::optional<uint32_t> validity = numberOf(id.substr(0, kNumberDigits));
    std::optional<uint32_t> uid = numberOf(id.substr(kNumberDigits + 1));
    if (!validity || !uid) return std::nullopt;
    return ParsedId{*validity, *uid};
}

// Writes a message as a Maildir holds it: lines end in LF, where IMAP sends CRLF.
class UnixLineEnds {
public:
    explicit UnixLineEnds(int fd) : fd_(fd) {}
    // A CR is held back until the next character is known, even if that comes in the next piece:
    // "a\r" then "\nb" writes "a\nb". A CR followed by anything but LF is written out after all.
    void write(std::string_view piece) {
        out_.clear();
        for (char c : piece) {
            if (heldReturn_ && c != '\n') out_ += '\r';
            heldReturn_ = c == '\r';
            if (!heldReturn_) out_ += c;
        }
        writeAll(out_);
    }
    // Writes a CR that was the very last character; without this call after the last piece it
    // would be lost.
    void finish() {
        if (heldReturn_) writeAll("\r");
        heldReturn_ = false;
    }

private:
    void writeAll(std::string_view bytes) {
        for (size_t written = 0; written < bytes.size();) {
            ssize_t put = ::write(fd_, bytes.data() + written, bytes.size() - written);
            // An interrupted write is repeated and a short one continues where it stopped. A
            // result of zero counts as failure, since retrying it could loop forever.
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) fail(MAPI_E_FAILURE);
            written += static_cast<size_t>(put);
        }
    }

    int fd_;
    std::string out_;
    bool heldReturn_ = false;
};

bool byUid(const ImapMessage& message, uint32_t uid) { return message.uid < uid; }

}  // namespace

// Connects at once, so a refused login surfaces here and not at the first read. The listing itself
// is not read yet.
ImapStore::ImapStore(postoffice::RemoteAccount remote, const char* password, const std::filesystem::path& cacheFile)
    : remote_(std::move(remote)), password_(password), envelopes_(postoffice::EnvelopeCache::of(cacheFile)) {
    connection();
}

ImapConnection& ImapStore::connection() {
    if (connection_ && !connection_->broken()) return *connection_;
    // The broken connection goes before the new one is made. If connecting throws, connection_
    // stays null and the next call tries again.
    connection_.reset();
    connection_ = remoteMail().connectImap(remote_, password_.c_str());
    // UIDs mean nothing under another UIDVALIDITY, so a listing made under the old one is dropped,
    // not reused.
    if (connection_->uidValidity() != uidValidity_) {
        listing_.clear();
        uidValidity_ = connection_->uidValidity();
    }
    return *connection_;
}

void ImapStore::refresh() {
    std::vector<ImapMessage> listing = connection().list();
    // The binary searches in listed() and next() rely on this order.
    std::sort(listing.begin(), listing.end(), [](const ImapMessage& a, const ImapMessage& b) { return a.uid < b.uid; });
    listing_ = std::move(listing);
    // Read after list(), which selects INBOX again and may have learnt a new value.
    uidValidity_ = connection_->uidValidity();
    listed_ = true;
}

void ImapStore::refreshNew() {
    if (!listed_ || listing_.empty()) return refresh();
    // Noted before the request, to tell afterwards whether the UIDs in the answer still belong to
    // the listing's numbering. If they do not, they cannot be appended and everything is listed
    // afresh.
    uint32_t known = uidValidity_;
    uint32_t after = listing_.back().uid;
    ImapConnection& link = connection();  // a new connection may empty the listing
    if (listing_.empty()) return refresh();
    std::vector<ImapMessage> added = link.list(after + 1);
    if (link.uidValidity() != known) return refresh();
    std::sort(added.begin(), added.end(), [](const ImapMessage& a, const ImapMessage& b) { return a.uid < b.uid; });
    listing_.insert(listing_.end(), added.begin(), added.end());
}

StoreEntry ImapStore::shown(const ImapMessage& message) const {
    return StoreEntry{identifier(uidValidity_, message.uid), !message.seen, message.arrived};
}

postoffice::MessageEntry ImapStore::cacheKey(uint32_t uid) const {
    postoffice::MessageEntry key;
    key.id = identifier(uidValidity_, uid);
    key.baseName = key.id;
    return key;
}

postoffice::FileIdentity ImapStore::cacheIdentity(uint32_t uid) const { return postoffice::FileIdentity{uid, uidValidity_}; }

std::optional<postoffice::Envelope> ImapStore::cached(uint32_t uid) {
    postoffice::FileIdentity identity = cacheIdentity(uid);
    return envelopes_.find(cacheKey(uid), [&] { return std::optional(identity); });
}

// The pointer leads into listing_ and holds only until the listing is changed or replaced.
ImapMessage* ImapStore::listed(std::string_view id) {
    std::optional<ParsedId> parsed = parseId(id);
    if (!parsed || parsed->uidValidity != uidValidity_) return nullptr;
    auto at = std::lower_bound(listing_.begin(), listing_.end(), parsed->uid, byUid);
    return at != listing_.end() && at->uid == parsed->uid ? &*at : nullptr;
}

// The seed's message need not exist any more: the walk goes on at the next higher UID, so after
// UID 5 a listing of 3 and 9 gives 9. An empty seed starts from 0, below every valid UID.
std::optional<StoreEntry> ImapStore::next(std::string_view seed, bool unreadOnly) {
    connection();  // a connection made again may find another UIDVALIDITY
    uint32_t after = 0;
    bool fresh = seed.empty();
    if (fresh) refresh();
    if (!seed.empty()) {
        std::optional<ParsedId> parsed = parseId(seed);
        // The seed may carry a UIDVALIDITY this session has not learnt yet, so the server is asked
        // once before the seed is rejected.
        if (parsed && parsed->uidValidity != uidValidity_) {
            refresh();
            fresh = true;
        }
        if (!parsed || parsed->uidValidity != uidValidity_) fail(MAPI_E_INVALID_MESSAGE);
        after = parsed->uid;
    }
    // Runs at most twice: over the listing as it stands and, unless that was just read, once more
    // after asking for newer messages.
    for (;;) {
        auto at = std::upper_bound(listing_.begin(), listing_.end(), after,
                                   [](uint32_t uid, const ImapMessage& message) { return uid < message.uid; });
        if (unreadOnly) at = std::find_if(at, listing_.end(), [](const ImapMessage& message) { return !message.seen; });
        if (at != listing_.end()) return shown(*at);
        if (fresh) return std::nullopt;
        refreshNew();
        fresh = true;
    }
}

std::optional<StoreEntry> ImapStore::find(std::string_view id) {
    connection();
    if (ImapMessage* message = listed(id)) return shown(*message);
    std::optional<ParsedId> parsed = parseId(id);
    // The listing is sorted, so an unlisted UID at or below its last one is taken as gone without
    // asking the server. With 3 and 9 listed, 5 ends here while 12 leads to a request.
    if (!parsed || parsed->uidValidity != uidValidity_ || (!listing_.empty() && parsed->uid <= listing_.back().uid))
        return std::nullopt;
    refreshNew();
    if (ImapMessage* message = listed(id)) return shown(*message);
    return std::nullopt;
}

void ImapStore::fetchHeadersFrom(size_t position) {
    ImapConnection& link = connection();  // first: a new connection may empty the listing
    std::vector<uint32_t> wanted;
    for (size_t at = position; at < listing_.size() && wanted.size() < batch_; ++at) {
        // The message at position is asked for without a cache lookup, as the caller has just
        // missed it there. The limit counts headers wanted, not messages passed over.
        if (at == position || !cached(listing_[at].uid)) wanted.push_back(listing_[at].uid);
    }
    // Successive calls ask for up to 50, 100, 200, 400, 800, 1600 and then 2000 headers.
    batch_ = std::min(batch_ * 2, largestBatch);
    // Stored under the UID that came with each header, so a message left out of the answer simply
    // stays uncached.
    for (const ImapHeader& header : link.headers(wanted))
        envelopes_.store(cacheKey(header.uid), cacheIdentity(header.uid), toCacheForm(parseEnvelopeText(header.header)));
}

std::optional<MailEnvelope> ImapStore::envelope(const StoreEntry& entry) {
    ImapMessage* message = listed(entry.id);
    if (message == nullptr) return std::nullopt;
    // Copied because connection() below may empty the listing, after which message must not be
    // read.
    uint32_t uid = message->uid;
    std::optional<postoffice::Envelope> envelope = cached(uid);
    if (!envelope) {
        connection();
        // Looked up again before the pointer is turned into a position, for the same reason.
        if ((message = listed(entry.id)) == nullptr) return std::nullopt;
        fetchHeadersFrom(static_cast<size_t>(message - listing_.data()));
        envelope = cached(uid);
    }
    if (!envelope) {
        // Gone from the server (another client expunged it): gone from the listing too.
        if ((message = listed(entry.id)) != nullptr) listing_.erase(listing_.begin() + (message - listing_.data()));
        return std::nullopt;
    }
    return fromCacheForm(std::move(*envelope));
}

files::UniqueFd ImapStore::open(const StoreEntry& entry, TempFolder& temp) {
    ImapConnection& link = connection();
    ImapMessage* message = listed(entry.id);
    if (message == nullptr) return files::UniqueFd();
    files::UniqueFd file(temp.createScratchFile());
    UnixLineEnds writer(file.get());
    // The message may have vanished since it was listed; the result is then an empty descriptor,
    // not a partly filled file.
    if (!link.fetchWhole(message->uid, [&](std::string_view piece) { writer.write(piece); })) return files::UniqueFd();
    writer.finish();
    // Writing left the offset at the end, and the reader starts at the beginning.
    if (::lseek(file.get(), 0, SEEK_SET) != 0) fail(MAPI_E_FAILURE);
    return file;
}

bool ImapStore::markSeen(const StoreEntry& entry) {
    ImapConnection& link = connection();
    ImapMessage* message = listed(entry.id);
    if (message == nullptr) return false;
    // If this throws, the listing still shows the message as unread.
    link.markSeen(message->uid);
    message->seen = true;
    return true;
}

bool ImapStore::remove(const StoreEntry& entry) {
    ImapConnection& link = connection();
    ImapMessage* message = listed(entry.id);
    if (message == nullptr) return false;
    uint32_t uid = message->uid;
    bool removed = link.remove(uid);
    // Erased even when the server reports the message already gone. Erasing invalidates message,
    // hence the copy of the UID above.
    listing_.erase(listing_.begin() + (message - listing_.data()));
    envelopes_.forget(cacheKey(uid));
    return removed;
}

void ImapStore::close() {
    // The cache keeps the envelopes of what the latest listing showed; without one, nothing
    // was added to it.
    if (listed_) {
        std::vector<postoffice::MessageEntry> keys;
        keys.reserve(listing_.size());
        for (const ImapMessage& message : listing_) keys.push_back(cacheKey(message.uid));
        envelopes_.flush(keys);
    }
    connection_.reset();
}

}  // namespace simplemapi
