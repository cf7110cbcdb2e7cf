#include "envelope_read_ahead.h"

#include "brief_lock.h"
#include "cached_envelope.h"
#include "date_received.h"
#include "message_record.h"
#include "mime_parser.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace simplemapi {

namespace {

// Threads that read ahead at most: with the walk, a few cores are busy, not the machine.
constexpr unsigned maxThreads = 3;
// How long the walk waits for a thread's job by looking again and again before it sleeps:
// a job takes some microseconds, and sleeping and waking cost two system calls.
constexpr std::chrono::microseconds spinLimit{500};

void makeRecord(MessageRecordDraft& record, MailEnvelope envelope, const postoffice::MessageEntry& entry,
                const std::string& dateReceived) {
    MailContent content;
    content.envelope = std::move(envelope);
    record.make(content, dateReceived, entry.unread() ? MAPI_UNREAD : 0);
}

postoffice::FileIdentity identityOf(const struct stat& status) {
    return postoffice::FileIdentity{static_cast<uint64_t>(status.st_ino), static_cast<uint64_t>(status.st_size)};
}

}  // namespace

void EnvelopeReadAhead::RecordRelease::operator()(MapiMessage* record) const { releaseMessageRecord(record); }

EnvelopeReadAhead::Record EnvelopeReadAhead::reachFor(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry,
                                                      const std::optional<ChangeMark>& mark) {
    Job* job = jobOf(entry);
    if (queued_ - reached_ < refillBelow) queueAfter(mailbox, entry, mark);
    if (job == nullptr) return nullptr;  // not queued: the walk takes it itself
    waitFor(*job);
    Record record;
    // What was made then holds while nothing changed since: the file (by the watch's mark)
    // and the time zone its date received was written in.
    if (job->mark && job->mark == mark && job->entry.path == entry.path && !job->record.empty() &&
        job->zone == timeZoneNow())
        record.reset(job->record.handOut());
    return record;
}

EnvelopeReadAhead::Job* EnvelopeReadAhead::jobOf(const postoffice::MessageEntry& entry) {
    if (entry.id < lastReached_) {
        // A new walk from further back: what was queued for the last one is of no use.
        std::lock_guard guard(lock_);
        dropAll();
        lastQueued_.clear();
    }
    lastReached_ = entry.id;
    // The walk's own numbers and the entries it wrote: the threads only read those.
    while (reached_ < queued_) {
        Job& job = jobNumbered(reached_);
        int order = job.entry.id.compare(entry.id);
        if (order > 0) return nullptr;
        ++reached_;
        if (order == 0) return &job;
    }
    return nullptr;
}

uint64_t EnvelopeReadAhead::roomToQueue() {
    uint64_t room = 0;
    // Not the room of the job the walk is at: it is still to be handed out.
    while (queued_ + room + 1 < reached_ + window) {
        Stage stage = jobNumbered(queued_ + room).stage.load();
        if (stage != Stage::free && stage != Stage::done) break;  // a thread still has it
        ++room;
    }
    return room;
}

void EnvelopeReadAhead::queueAfter(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry,
                                   const std::optional<ChangeMark>& mark) {
    {
        std::lock_guard guard(lock_);
        dropPassed();
    }
    if (jobs_.empty()) jobs_ = std::vector<Job>(window);
    uint64_t room = roomToQueue();
    if (room == 0) return;
    openFolders(mailbox);
    // The listing and the dates are the walk's: the threads go on meanwhile.
    size_t count = mailbox.following(std::max(lastQueued_, entry.id), room, listed_);
    if (count == 0) return;
    TimeZone zone;
    if (mark) {
        if (dates_.size() < count) dates_.resize(count);
        zone = timeZoneNow();
        for (size_t index = 0; index < count; ++index)
            assignDateReceivedTextInZone(dates_[index], listed_[index].delivered);
    }
    // No thread looks at these jobs until queued_ counts them.
    for (size_t index = 0; index < count; ++index) {
        Job& job = jobNumbered(queued_ + index);
        std::swap(job.entry, listed_[index]);
        if (mark) std::swap(job.dateReceived, dates_[index]);
        job.zone = zone;
        job.mark = mark;
        job.record.clear();
        job.stage.store(Stage::queued, std::memory_order_relaxed);
    }
    lastQueued_ = jobNumbered(queued_ + count - 1).entry.id;
    {
        std::lock_guard guard(lock_);
        queued_ += count;
    }
    startThreads();
    // One thread; each that finds more left wakes the next, so that the walk makes one call.
    wake_.notify_one();
}

void EnvelopeReadAhead::dropUntakenBefore(uint64_t end) {
    for (; started_ < end; ++started_) jobNumbered(started_).stage.store(Stage::free, std::memory_order_relaxed);
}

void EnvelopeReadAhead::dropPassed() {
    // The job the walk is at stays to be taken: the walk may be about to help with it.
    dropUntakenBefore(reached_ > 0 ? reached_ - 1 : 0);
}

void EnvelopeReadAhead::dropAll() {
    dropUntakenBefore(queued_);
    reached_ = queued_;
}

void EnvelopeReadAhead::waitFor(Job& job) {
    // Rather than wait, the walk reads ahead itself while there is anything left to read.
    auto done = [&] { return job.stage.load() == Stage::done; };
    while (!done()) {
        {
            std::unique_lock guard = postoffice::lockBriefly(lock_);
            dropPassed();
            if (!claim(helped_)) break;
        }
        takeAll(helped_);
    }
    if (postoffice::spinUntil(done, spinLimit)) return;
    std::unique_lock guard(lock_);
    waitedFor_.store(&job);
    finished_.wait(guard, done);
    waitedFor_.store(nullptr);
}

void EnvelopeReadAhead::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        dropAll();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard guard(lock_);
    stopping_ = false;
    jobs_.clear();
    newFolder_ = files::UniqueFd();
    curFolder_ = files::UniqueFd();
    foldersOpened_ = false;
    queued_ = started_ = reached_ = 0;
    lastQueued_.clear();
    lastReached_.clear();
}

void EnvelopeReadAhead::startThreads() {
    if (!threads_.empty()) return;
    unsigned count = std::min(maxThreads, std::max(std::thread::hardware_concurrency(), 1u) - 1);
    try {
        for (unsigned made = 0; made < count; ++made) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the walk takes what no thread took.
    }
}

void EnvelopeReadAhead::work() {
    Batch taken;
    for (;;) {
        {
            std::unique_lock guard = postoffice::lockBriefly(lock_);
            wake_.wait(guard, [&] { return stopping_ || started_ < queued_; });
            if (stopping_) return;
            claim(taken);
            if (started_ < queued_) wake_.notify_one();
        }
        takeAll(taken);
    }
}

bool EnvelopeReadAhead::claim(Batch& taken) {
    if (started_ == queued_) return false;
    uint64_t end = std::min(queued_, started_ + batch);
    taken.jobs.clear();
    for (; started_ < end; ++started_) {
        Job& job = jobNumbered(started_);
        job.stage.store(Stage::taken, std::memory_order_relaxed);
        taken.jobs.push_back(&job);
    }
    return true;
}

void EnvelopeReadAhead::takeAll(Batch& taken) {
    // Unless the cache could not even be looked in: then the walk takes these messages itself.
    if (lookUp(taken))
        for (size_t index = 0; index < taken.jobs.size(); ++index) take(*taken.jobs[index], taken.cached[index], taken.rows);
    try {
        cache_.store(taken.rows);
    } catch (...) {
        // Not kept for later walks; the walk takes these messages from their records or files.
    }
    taken.rows.clear();
    for (Job* job : taken.jobs) {
        // Done, the job is the walk's again: nothing here touches it after this.
        job->stage.store(Stage::done);
        if (waitedFor_.load() == job) {
            std::lock_guard guard(lock_);  // the walk is between its look and its sleep, or asleep
            finished_.notify_all();
        }
    }
    taken.jobs.clear();
}

void EnvelopeReadAhead::openFolders(const postoffice::Mailbox& mailbox) {
    if (foldersOpened_) return;
    foldersOpened_ = true;
    auto open = [](const std::filesystem::path& folder) {
        return files::UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    };
    newFolder_ = open(mailbox.folder() / "new");
    curFolder_ = open(mailbox.folder() / "cur");
}

int EnvelopeReadAhead::folderOf(const postoffice::MessageEntry& entry) const {
    int folder = entry.inNew ? newFolder_.get() : curFolder_.get();
    return folder >= 0 ? folder : AT_FDCWD;
}

const char* EnvelopeReadAhead::nameIn(int folder, const postoffice::MessageEntry& entry) {
    if (folder == AT_FDCWD) return entry.path.c_str();
    return entry.path.c_str() + (entry.path.rfind('/') + 1);
}

bool EnvelopeReadAhead::lookUp(Batch& taken) {
    try {
        taken.entries.clear();
        for (const Job* job : taken.jobs) taken.entries.push_back(&job->entry);
        taken.cached.resize(taken.jobs.size());
        // A file the cache holds as it is now needs no reading.
        cache_.find(taken.entries, [&](size_t index) -> std::optional<postoffice::FileIdentity> {
            struct stat status {};
            const postoffice::MessageEntry& entry = *taken.entries[index];
            int folder = folderOf(entry);
            if (::fstatat(folder, nameIn(folder, entry), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
                return std::nullopt;
            return identityOf(status);
        }, taken.cached);
        return true;
    } catch (...) {
        return false;
    }
}

void EnvelopeReadAhead::take(Job& job, std::optional<postoffice::Envelope>& cached,
                             std::vector<postoffice::EnvelopeCache::Row>& rows) {
    const postoffice::MessageEntry& entry = job.entry;
    try {
        if (cached)
            if (std::optional<MailEnvelope> envelope = fromCacheForm(std::move(*cached))) {
                if (job.mark) makeRecord(job.record, std::move(*envelope), entry, job.dateReceived);
                return;
            }
        int folder = folderOf(entry);
        files::UniqueFd file(::openat(folder, nameIn(folder, entry), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.get() < 0) return;
        std::optional<uint64_t> size;
        MailEnvelope envelope = parseEnvelope(file.get(), &size);
        // A file read to its end tells its size; its inode is the one the folder listed (a
        // file put in its place since has another, and is read anew when next met).
        postoffice::FileIdentity identity{entry.inode, size.value_or(0)};
        if (!size || entry.inode == 0) {
            struct stat status {};
            if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
            identity = identityOf(status);
        }
        rows.push_back(postoffice::EnvelopeCache::rowOf(entry, identity, toCacheForm(envelope)));
        if (job.mark) makeRecord(job.record, std::move(envelope), entry, job.dateReceived);
    } catch (...) {
        job.record.clear();  // the walk takes this message itself and meets whatever went wrong
    }
}

}  // namespace simplemapi
