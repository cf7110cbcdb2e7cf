// Envelopes that the Simple MAPI layer parsed, kept for later walks over a mailbox: a
// second walk needs the directory listing and one look at each file's inode and size, and
// opens no message.
//
// The cache of a mailbox is derived data kept outside its Maildir, in a file of the post
// office's cache folder (EnvelopeIndex: fixed records read through a memory mapping). It is
// checked against the message files: an envelope is given only for a file of the name,
// inode and size it was recorded for, so a message replaced or rewritten in place is read
// anew, and a record that does not match, or fails its checksum, is never shown. Records of
// files that are gone are dropped when the cache is next written with the mailbox's listing.
//
// One cache per file, shared by every session of the process. The file is only a cache:
// when it cannot be read or written, the cache goes on in memory and nothing is reported.
// New envelopes reach the file when a session ends (flush), when the process ends, and a
// few seconds after the oldest one not yet written, so a walk is not held up by writes: a
// process that dies loses only those.
//
// The envelope is stored as given, so it must not hold what the flags say (read state):
// the caller derives that from MessageEntry::flags.
#pragma once

#include "envelope_index.h"
#include "file_identity.h"
#include "mailbox.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <atomic>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    // What a file is now: its inode and size, or null when it is gone.
    using CurrentFile = std::function<std::optional<FileIdentity>()>;

    // The cache kept in file, shared by the process.
    static EnvelopeCache& of(const std::filesystem::path& file);

    explicit EnvelopeCache(std::filesystem::path file);
    ~EnvelopeCache();
    EnvelopeCache(const EnvelopeCache&) = delete;
    EnvelopeCache& operator=(const EnvelopeCache&) = delete;

    // The envelope recorded for entry's file when one is; current is asked only then, and
    // the envelope is given only when the file still has the inode and size recorded.
    std::optional<Envelope> find(const MessageEntry& entry, const CurrentFile& current);
    // What the files of several messages are now, by their place among them.
    using CurrentFiles = std::function<std::optional<FileIdentity>(size_t index)>;
    // find() for several messages under one lock (a thread reading ahead looks up a batch):
    // found[i] gets what find(*entries[i], ...) gives, current(i) telling of that file.
    void find(std::span<const MessageEntry* const> entries, const CurrentFiles& current,
              std::span<std::optional<Envelope>> found);
    // Records the envelope of entry's file, which has the identity file.
    void store(const MessageEntry& entry, const FileIdentity& file, Envelope envelope);
    // An envelope ready to be recorded, made without the cache's lock.
    struct Row {
        std::string id;
        std::string fileName;
        FileIdentity file;
        std::string data;
    };
    static Row rowOf(const MessageEntry& entry, const FileIdentity& file, const Envelope& envelope);
    // Records them all at once (a thread reading ahead takes the lock once for a batch).
    void store(std::span<const Row> rows);
    void forget(const MessageEntry& entry);
    // How many envelopes it holds, those of vanished files not yet dropped included.
    size_t size();
    // Forgets everything, also on disk (a cold start for benchmarks and tests).
    void clear();
    // Writes the file anew when anything changed, keeping only the envelopes of files that
    // mailbox lists.
    void flush(Mailbox& mailbox);
    // The same for a mailbox that is no Maildir (an IMAP INBOX), whose messages listing
    // names, sorted by identifier.
    void flush(const std::vector<MessageEntry>& listing);

private:
    // An envelope found for a message, and the file it was recorded for.
    struct Recorded {
        FileIdentity file;
        std::optional<Envelope> envelope;  // null when the data is in no form known here
        size_t position;                   // in index_; notInIndex for one added since
    };
    static constexpr size_t notInIndex = SIZE_MAX;
    // Bound on what waits to be written: this many seconds since the oldest of it.
    static constexpr std::chrono::seconds batchAge{10};
    // The first block of added_'s bytes (those after grow): some thousands of envelopes.
    static constexpr size_t addedBlock = 1 << 20;

    void openIndex();
    // The index is open, for a lookup under the shared lock.
    void ensureOpen();
    // A new index_ was read: nothing of it is confirmed yet.
    void resetConfirmed();
    // Under the lock, shared or not.
    std::optional<Recorded> recordedFor(const MessageEntry& entry);
    // Notes that the record at position was found to be its file's, as it is now (under the
    // lock, shared or not).
    void confirm(size_t position);
    // A lookup found the record at position: gives back the pages of those long passed.
    void releasePassed(size_t position);
    std::vector<IndexRecord>::iterator addedPosition(std::string_view id);
    // Row as added_ holds it: its bytes copied into addedBytes_.
    IndexRecord held(const Row& row);
    void changed();
    // Whether a mailbox's listing holds the message id in the file fileName (no flags).
    using Listed = std::function<bool(std::string_view id, std::string_view fileName)>;

    // Writes the index file anew; with listed, only for the files it holds.
    void writeIndex(const Listed* listed);
    void writeWhenDue();

    std::filesystem::path file_;
    // Lookups share it (threads reading ahead of a walk look up at once); changes take it alone.
    std::shared_mutex lock_;
    EnvelopeIndex index_;
    std::atomic<size_t> hint_{0};  // where the next lookup in index_ starts
    std::atomic<size_t> released_{0};  // index_'s pages before this record are given back
    // Records of index_ found to be their files' since it was read: when that is all of
    // them and nothing was added or forgotten, the file holds nothing to drop.
    std::unique_ptr<std::atomic<uint64_t>[]> confirmed_;  // a bit per record
    std::atomic<size_t> confirmedCount_{0};
    // Stored since the file was last written, sorted by identifier; their bytes are in
    // addedBytes_, blocks of the cache's own that go when the file is written, so that a
    // walk's envelopes, made on several threads, grow no thread's heap page by page.
    std::vector<IndexRecord> added_;
    std::pmr::monotonic_buffer_resource addedBytes_{addedBlock};
    std::set<std::string> forgotten_;  // identifiers forgotten since the last write
    std::chrono::steady_clock::time_point pendingSince_;
    bool pending_ = false;         // added_ or forgotten_ hold what the file lacks
    std::atomic<bool> lookedUp_{false};  // index_ was used, so it may hold envelopes of vanished files
    std::atomic<bool> opened_{false};
};

}  // namespace postoffice
