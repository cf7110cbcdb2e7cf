/*
 * Answers envelope lookups from two layers: what was stored since the last write, kept sorted in
 * memory, and below it the mapped index file. A lookup takes copies under the shared lock,
 * compares file identities without it, then notes which index records proved current. Stores and
 * forgets change only memory until the oldest change is old enough, a flush comes or the cache is
 * destroyed; writeIndex then merges both layers into a new file and starts again with empty
 * memory. An identifier is never in added_ and forgotten_ at once, because store and forget each
 * take it out of the other.
 */
#include "envelope_cache.h"

#include "brief_lock.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>

namespace postoffice {

namespace {

// An envelope's texts in the index's data: each an optional text (a 32-bit length, all
// bits set for none, then its bytes), extra last as a plain text.
constexpr uint32_t absent = std::numeric_limits<uint32_t>::max();

// The length goes out in the host's byte order, which DataReader copies back the same way.
void putLength(std::string& out, uint32_t length) { out.append(reinterpret_cast<const char*>(&length), sizeof length); }

// No text and an empty text stay apart: none is the single length with all bits set, an empty one
// a length of 0. "Hi" takes 6 bytes, 4 for the length and 2 for the text.
void putText(std::string& out, const std::optional<std::string>& text) {
    if (!text) return putLength(out, absent);
    putLength(out, static_cast<uint32_t>(text->size()));
    out += *text;
}

// The order of the texts is the format, since no names or tags are written: decoded must read them
// in this same order. An envelope with no texts and an empty extra comes to 24 bytes, six lengths.
std::string encoded(const Envelope& envelope) {
    std::string out;
    for (const auto* text : {&envelope.subject, &envelope.senderName, &envelope.senderAddress,
                             &envelope.dateReceived, &envelope.messageId})
        putText(out, *text);
    putText(out, envelope.extra);
    return out;
}

// Takes texts off the front of the data one by one. A missing text and broken data both come back
// as null, so the caller has to ask ok() to tell them apart; once false, it stays false.
class DataReader {
public:
    explicit DataReader(std::string_view data) : rest_(data) {}
    bool ok() const { return ok_; }
    std::optional<std::string> text() {
        uint32_t length = absent;
        if (rest_.size() < sizeof length) return fault();
        std::memcpy(&length, rest_.data(), sizeof length);
        rest_.remove_prefix(sizeof length);
        if (length == absent) return std::nullopt;
        // Checked before the copy, so a length beyond the end is a fault and not a text cut short.
        if (length > rest_.size()) return fault();
        std::string value(rest_.substr(0, length));
        rest_.remove_prefix(length);
        return value;
    }

private:
    std::nullopt_t fault() {
        ok_ = false;
        return std::nullopt;
    }
    std::string_view rest_;
    bool ok_ = true;
};

// Faults are checked once, after the last text, because the reader remembers them. Extra is always
// written as a present text, so a null one also means data of another form and the whole envelope
// is refused.
std::optional<Envelope> decoded(std::string_view data) {
    DataReader reader(data);
    Envelope envelope;
    envelope.subject = reader.text();
    envelope.senderName = reader.text();
    envelope.senderAddress = reader.text();
    envelope.dateReceived = reader.text();
    envelope.messageId = reader.text();
    std::optional<std::string> extra = reader.text();
    if (!reader.ok() || !extra) return std::nullopt;
    envelope.extra = std::move(*extra);
    return envelope;
}

}  // namespace

// The map keeps each cache until the process's statics are destroyed, so the reference stays good
// for callers, and that destruction is what writes the changes still pending at exit.
EnvelopeCache& EnvelopeCache::of(const std::filesystem::path& file) {
    static std::mutex registryLock;
    static std::map<std::filesystem::path, std::unique_ptr<EnvelopeCache>> caches;
    std::lock_guard guard(registryLock);
    // Spellings such as "a/./b" and "a/b" lead to one cache. The path is compared as text only;
    // symbolic links are not resolved.
    std::filesystem::path key = file.lexically_normal();
    auto& cache = caches[key];
    if (!cache) cache = std::make_unique<EnvelopeCache>(key);
    return *cache;
}

EnvelopeCache::EnvelopeCache(std::filesystem::path file) : file_(std::move(file)) {}

// No mailbox is at hand here, so the write keeps records whatever their files have become; a later
// flush with a listing drops the stale ones.
EnvelopeCache::~EnvelopeCache() {
    std::lock_guard guard(lock_);
    if (pending_) writeIndex(nullptr);
}

// Call with lock_ held alone. opened_ is set last because ensureOpen reads it without the lock: a
// thread that sees it true must find index_ and the confirmed bits ready.
void EnvelopeCache::openIndex() {
    if (opened_) return;
    index_ = EnvelopeIndex::open(file_);
    resetConfirmed();
    opened_ = true;
}

// Once the index is open this costs one atomic read. Threads that arrive together at first queue
// for the lock, and openIndex asks again under it, so only one of them reads the file.
void EnvelopeCache::ensureOpen() {
    if (opened_) return;
    std::lock_guard guard(lock_);
    openIndex();
}

// Everything reset here is tied to positions in index_, so this must follow each replacement of
// it. The bits are rounded up to whole words, 65 records taking 2, and the trailing parentheses
// set them to zero.
void EnvelopeCache::resetConfirmed() {
    hint_ = 0;
    released_ = 0;
    confirmed_.reset(new std::atomic<uint64_t>[(index_.size() + 63) / 64]());
    confirmedCount_ = 0;
}

// Gives the place of id in added_, or the place where it must be inserted to keep the order; the
// caller compares the id to know which.
std::vector<IndexRecord>::iterator EnvelopeCache::addedPosition(std::string_view id) {
    if (!added_.empty() && added_.back().id < id) return added_.end();  // a walk adds in order
    return std::lower_bound(added_.begin(), added_.end(), id,
                            [](const IndexRecord& added, std::string_view key) { return added.id < key; });
}

// One block holds the identifier, the file name and the data back to back, and the record's views
// point into it. They last until addedBytes_ is released. A row that replaces another leaves the
// old bytes unused until then.
IndexRecord EnvelopeCache::held(const Row& row) {
    size_t size = row.id.size() + row.fileName.size() + row.data.size();
    char* bytes = size == 0 ? nullptr : static_cast<char*>(addedBytes_.allocate(size, 1));
    auto keep = [&](const std::string& text) {
        // The view is taken before bytes moves on, so the three calls to keep must stay in
        // sequence. With all texts empty, bytes is null and nothing is copied.
        std::string_view view(bytes, text.size());
        if (!text.empty()) std::memcpy(bytes, text.data(), text.size());
        bytes += text.size();
        return view;
    };
    std::string_view id = keep(row.id);
    std::string_view fileName = keep(row.fileName);
    return IndexRecord{id, fileName, row.file, keep(row.data)};
}

std::optional<Envelope> EnvelopeCache::find(const MessageEntry& entry, const CurrentFile& current) {
    const MessageEntry* entries[] = {&entry};
    std::optional<Envelope> found;
    find(entries, [&](size_t) { return current(); }, std::span(&found, 1));
    return found;
}

// Works in three passes: copy the records out under the lock, look at the files without it, then
// take the lock again to confirm those that matched. found must have room for as many results as
// there are entries.
void EnvelopeCache::find(std::span<const MessageEntry* const> entries, const CurrentFiles& current,
                         std::span<std::optional<Envelope>> found) {
    ensureOpen();
    std::vector<std::optional<Recorded>> recorded(entries.size());
    {
        std::shared_lock guard = lockSharedBriefly(lock_);
        for (size_t index = 0; index < entries.size(); ++index) recorded[index] = recordedFor(*entries[index]);
    }
    // The files are looked at without the lock, so that threads storing envelopes meanwhile
    // do not wait for the file system.
    bool confirming = false;
    for (size_t index = 0; index < entries.size(); ++index) {
        std::optional<Recorded>& record = recorded[index];
        found[index].reset();
        // current is asked only when there is a record to compare. A file that is gone gives null,
        // which differs from any identity, so its record is dropped and stays unconfirmed.
        if (!record || current(index) != record->file) {
            record.reset();
            continue;
        }
        found[index] = std::move(record->envelope);
        confirming = confirming || record->position != notInIndex;
    }
    if (!confirming) return;
    std::shared_lock guard = lockSharedBriefly(lock_);
    for (const std::optional<Recorded>& record : recorded)
        if (record && record->position != notInIndex) confirm(record->position);
}

// Asks the newest knowledge first: a forgotten identifier hides the file's record, and an added
// one hides it even when its file name does not match. The texts are copied by decoded, so the
// result outlives the lock and the mapping.
std::optional<EnvelopeCache::Recorded> EnvelopeCache::recordedFor(const MessageEntry& entry) {
    if (!forgotten_.empty() && forgotten_.count(entry.id) != 0) return std::nullopt;
    auto added = addedPosition(entry.id);
    if (added != added_.end() && added->id == entry.id) {
        if (added->fileName != entry.baseName) return std::nullopt;
        return Recorded{added->file, decoded(added->data), notInIndex};
    }
    // The hint only shortens the search, so relaxed order is enough: a value left by another
    // thread costs time, not correctness.
    size_t position = index_.lowerBound(entry.id, hint_.load(std::memory_order_relaxed));
    if (position == index_.size() || index_.idAt(position) != entry.id) return std::nullopt;
    hint_.store(position + 1, std::memory_order_relaxed);
    lookedUp_.store(true, std::memory_order_relaxed);
    releasePassed(position);
    std::optional<IndexRecord> record = index_.at(position);
    if (!record || record->fileName != entry.baseName) return std::nullopt;
    return Recorded{record->file, decoded(record->data), position};
}

// Advances in steps, so that not every lookup makes a system call. From 0, position 8191 does
// nothing and 8192 gives back what lies before 4096; the next step comes at 12288.
void EnvelopeCache::releasePassed(size_t position) {
    // Lookups a walk makes go forward, those of a few threads close together: some way
    // behind the latest, the pages are of no more use to it.
    constexpr size_t behind = 4096;
    size_t released = released_.load(std::memory_order_relaxed);
    if (position < released + 2 * behind) return;
    // Of several threads that reach the threshold together, the one whose exchange succeeds does
    // the release and the others go on.
    if (released_.compare_exchange_strong(released, position - behind)) index_.releaseBefore(position - behind);
}

void EnvelopeCache::confirm(size_t position) {
    if (position >= index_.size()) return;  // the index was written anew meanwhile
    uint64_t bit = uint64_t{1} << (position % 64);
    // fetch_or returns the word as it was, so a record confirmed twice, even by two threads at
    // once, is counted once. Position 70 is bit 6 of word 1. flush relies on the count being
    // exact.
    if ((confirmed_[position / 64].fetch_or(bit) & bit) == 0) ++confirmedCount_;
}

EnvelopeCache::Row EnvelopeCache::rowOf(const MessageEntry& entry, const FileIdentity& file, const Envelope& envelope) {
    return Row{entry.id, entry.baseName, file, encoded(envelope)};
}

void EnvelopeCache::store(const MessageEntry& entry, const FileIdentity& file, Envelope envelope) {
    Row row = rowOf(entry, file, envelope);
    store(std::span<const Row>(&row, 1));
}

void EnvelopeCache::store(std::span<const Row> rows) {
    if (rows.empty()) return;
    std::unique_lock guard = lockBriefly(lock_);
    openIndex();
    for (const Row& row : rows) {
        // The index writer refuses a longer identifier with an error, which would fail the write
        // for all the other envelopes too, so such a row is left out here.
        if (row.id.size() > EnvelopeIndex::maxIdLength) continue;
        if (!forgotten_.empty()) forgotten_.erase(row.id);
        // held does not touch added_, so this position is still valid when the new record is put
        // there.
        auto position = addedPosition(row.id);
        if (position != added_.end() && position->id == row.id)
            *position = held(row);
        else
            added_.insert(position, held(row));
    }
    changed();
}

// Removing the added envelope is not enough: the file may hold an older record for the identifier,
// which forgotten_ hides now and keeps out at the next write.
void EnvelopeCache::forget(const MessageEntry& entry) {
    std::lock_guard guard(lock_);
    openIndex();
    auto position = addedPosition(entry.id);
    if (position != added_.end() && position->id == entry.id) added_.erase(position);
    forgotten_.insert(entry.id);
    changed();
}

void EnvelopeCache::changed() {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    // Only the first change since the last write sets the time, so a steady stream of stores
    // cannot put the write off.
    if (!pending_) pendingSince_ = now;
    pending_ = true;
    writeWhenDue();
}

// No timer runs: the age is looked at only when something changes. With changes at 0, 4 and 11
// seconds, the third one writes all three, under the lock its caller holds.
void EnvelopeCache::writeWhenDue() {
    if (std::chrono::steady_clock::now() - pendingSince_ >= batchAge) writeIndex(nullptr);
}

size_t EnvelopeCache::size() {
    std::lock_guard guard(lock_);
    openIndex();
    size_t count = added_.size();
    // Index records are counted by identifier alone, without at() and its checksum, and those
    // replaced or forgotten in memory are passed over so that none counts twice.
    for (size_t position = 0; position < index_.size(); ++position) {
        std::string id(index_.idAt(position));
        auto added = addedPosition(id);
        bool replaced = added != added_.end() && added->id == id;
        if (!replaced && forgotten_.count(id) == 0) ++count;
    }
    return count;
}

void EnvelopeCache::clear() {
    std::lock_guard guard(lock_);
    // The empty index counts as opened; otherwise the next lookup would read the file again.
    // added_ is emptied before addedBytes_ is released, since its records point into those bytes.
    opened_ = true;
    index_ = EnvelopeIndex();
    resetConfirmed();
    added_.clear();
    addedBytes_.release();
    forgotten_.clear();
    pending_ = false;
    lookedUp_ = false;
    ::unlink(file_.c_str());
}

void EnvelopeCache::flush(Mailbox& mailbox) {
    std::lock_guard guard(lock_);
    // With nothing changed and no index record looked up, there is no sign of stale records, and
    // the mailbox need not be read.
    if (!pending_ && !lookedUp_) return;
    if (!pending_ && confirmedCount_ == index_.size()) return;  // every record is of a file as it is
    bool listingRead = true;
    try {
        mailbox.update();
    } catch (const Error&) {
        listingRead = false;  // without a listing nothing is dropped this time
    }
    Listed listed = [&](std::string_view id, std::string_view fileName) { return mailbox.lists(id, fileName); };
    writeIndex(listingRead ? &listed : nullptr);
}

// The binary search needs listing sorted by identifier; in another order it would miss messages
// and their envelopes would be dropped. A message counts as listed only when its file name matches
// as well.
void EnvelopeCache::flush(const std::vector<MessageEntry>& listing) {
    std::lock_guard guard(lock_);
    if (!pending_ && !lookedUp_) return;
    Listed listed = [&](std::string_view id, std::string_view fileName) {
        auto found = std::lower_bound(listing.begin(), listing.end(), id,
                                      [](const MessageEntry& entry, std::string_view key) { return entry.id < key; });
        return found != listing.end() && found->id == id && found->baseName == fileName;
    };
    writeIndex(&listed);
}

// Call with lock_ held alone. Both inputs are sorted by identifier and so is the result, which the
// index's searches depend on. With a and c in the file and b and c added, it keeps a from the
// file, then b and c from memory.
void EnvelopeCache::writeIndex(const Listed* listed) {
    // Merged from the file as it is now (another process may have written it since it was
    // opened) and what this process added; the added envelope wins over the file's.
    EnvelopeIndex latest = EnvelopeIndex::open(file_);
    // Where a kept record comes from: added when that is not null, else position in latest. The
    // pointers lead into added_, which must not change until the records are written.
    struct Source {
        const IndexRecord* added;
        size_t position;
    };
    std::vector<Source> kept;
    kept.reserve(latest.size() + added_.size());
    auto isListed = [&](std::string_view id, std::string_view fileName) {
        return listed == nullptr || (*listed)(id, fileName);
    };
    size_t position = 0;
    auto added = added_.begin();
    while (position < latest.size() || added != added_.end()) {
        std::string_view fileId = position < latest.size() ? latest.idAt(position) : std::string_view();
        bool takeAdded = added != added_.end() && (position == latest.size() || added->id <= fileId);
        if (takeAdded) {
            // The file has the same identifier, so its record is stepped over and the added one
            // stands for both.
            if (position < latest.size() && added->id == fileId) ++position;
            if (isListed(added->id, added->fileName)) kept.push_back(Source{&*added, 0});
            ++added;
            continue;
        }
        // A record that fails its checks is null here and is left out, which makes kept shorter
        // than latest and so brings about a rewrite.
        std::optional<IndexRecord> record = latest.at(position);
        if (record && forgotten_.count(std::string(fileId)) == 0 && isListed(fileId, record->fileName))
            kept.push_back(Source{nullptr, position});
        ++position;
    }
    // Equal sizes with nothing added or forgotten mean that every record of the file was kept, so
    // the file can stay as it is.
    bool unchanged = added_.empty() && forgotten_.empty() && kept.size() == latest.size();
    if (!unchanged) {
        try {
            ::mkdir(file_.parent_path().c_str(), 0700);
            EnvelopeIndexWriter writer(file_, kept.size());
            for (const Source& source : kept) {
                if (source.added != nullptr)
                    writer.add(*source.added);
                else
                    writer.add(*latest.at(source.position));
            }
            writer.commit();
        } catch (const Error&) {
            // Nothing in memory has been given up at this point. Moving the time forward keeps
            // each following store from trying again at once; a flush still does.
            pendingSince_ = std::chrono::steady_clock::now();  // the cache goes on in memory; later, another try
            return;
        }
        latest = EnvelopeIndex::open(file_);
    }
    // Only now, with the new file open, may the memory layer go.
    index_ = std::move(latest);
    resetConfirmed();
    added_.clear();
    addedBytes_.release();
    forgotten_.clear();
    pending_ = false;
    lookedUp_ = false;
}

}  // namespace postoffice
