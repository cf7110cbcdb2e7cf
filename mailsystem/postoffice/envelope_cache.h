// Envelopes that the Simple MAPI layer parsed, kept by Maildir file name. A delivered
// message never changes and its flags live in its file name, so an envelope found here for
// a listing's entry is still right: a second walk over a big mailbox needs only the
// directory listing.
//
// One cache per Maildir folder, shared by every Mailbox and session of the process, and
// kept on disk in the Maildir as ostrelle-envelopes.db (SQLite), so that the next process
// starts warm. The file is only a cache: when it cannot be opened, read or written, the
// cache goes on in memory alone and nothing is reported. New envelopes reach the file in
// large batches, written on flush() (a session's end), when the process ends, and at the
// latest a few seconds or many envelopes after the oldest one not yet written, so that a
// walk over a mailbox is not held up by writes: a process that dies loses only those.
//
// The envelope is stored as given, so it must not hold what the flags say (read state):
// the caller derives that from MessageEntry::flags.
#pragma once

#include "database.h"
#include "mailbox.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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
    // The cache of the Maildir at folder.
    static EnvelopeCache& of(const std::filesystem::path& folder);

    explicit EnvelopeCache(std::filesystem::path folder);
    ~EnvelopeCache();
    EnvelopeCache(const EnvelopeCache&) = delete;
    EnvelopeCache& operator=(const EnvelopeCache&) = delete;

    std::optional<Envelope> find(const MessageEntry& entry);
    void store(const MessageEntry& entry, Envelope envelope);
    void forget(const MessageEntry& entry);
    size_t size();
    // Forgets everything, also on disk (a cold start for benchmarks and tests).
    void clear();
    // Writes the envelopes not yet on disk.
    void flush();

private:
    // Beyond this many envelopes in memory the cache starts over: a bound on memory.
    static constexpr size_t maxEntries = 1'000'000;
    // Bounds on what waits to be written: as many envelopes as the cache holds (they are in
    // memory anyway), or this many seconds since the oldest of them was stored.
    static constexpr size_t batchSize = maxEntries;
    static constexpr std::chrono::seconds batchAge{10};

    void openFile();
    void loadFile();
    // Whether this process writes the file (a forked child leaves it to its parent).
    bool writesFile() const;
    void writePending();
    void writeWhenDue();
    // Drops the file after a failure: the cache goes on in memory.
    void abandonFile();

    std::filesystem::path folder_;
    std::mutex lock_;
    std::unordered_map<std::string, Envelope> envelopes_;  // by MessageEntry::baseName
    std::vector<std::string> unwritten_;                   // base names stored since the last write
    std::vector<std::string> forgotten_;                   // base names forgotten since then
    std::chrono::steady_clock::time_point pendingSince_;   // when the oldest of those came
    std::unique_ptr<Database> file_;
    pid_t owner_ = 0;  // the process that opened file_ (a forked child must not use it)
    bool opened_ = false;
};

}  // namespace postoffice
