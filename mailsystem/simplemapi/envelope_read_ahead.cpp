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
    size_t room = 0;
    std::shared_ptr<Job> job = jobOf(entry, room);
    if (room > 0) queueAfter(mailbox, entry, mark, room);
    if (!job) return nullptr;  // no thread has it: the walk takes it itself
    waitFor(job);
    Record record;
    // What was made then holds while nothing changed since: the file (by the watch's mark)
    // and the time zone its date received was written in.
    if (job->mark && job->mark == mark && job->entry.path == entry.path && !job->record.empty() &&
        job->zone == timeZoneNow())
        record.reset(job->record.handOut());
    reached_ = std::move(job);
    return record;
}

std::shared_ptr<EnvelopeReadAhead::Job> EnvelopeReadAhead::jobOf(const postoffice::MessageEntry& entry, size_t& room) {
    std::unique_lock guard = postoffice::lockBriefly(lock_);
    if (reached_) recycle(std::move(reached_));
    if (entry.id < lastReached_) {
        // A new walk from further back: what was queued for the last one is of no use.
        while (!jobs_.empty()) popFront();
        lastQueued_.clear();
    }
    lastReached_ = entry.id;
    while (!jobs_.empty() && jobs_.front()->entry.id < entry.id) popFront();  // passed over by the walk
    room = jobs_.size() < refillBelow ? window - jobs_.size() : 0;
    if (jobs_.empty() || jobs_.front()->entry.id != entry.id) return nullptr;
    bool taken = started_ > 0;
    std::shared_ptr<Job> job = jobs_.front();
    popFront();
    return taken ? job : nullptr;
}

void EnvelopeReadAhead::popFront() {
    std::shared_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (started_ > 0) --started_;
    if (job->done.load()) recycle(std::move(job));
}

std::shared_ptr<EnvelopeReadAhead::Job> EnvelopeReadAhead::spareJob() {
    if (spare_.empty()) return std::make_shared<Job>();
    std::shared_ptr<Job> job = std::move(spare_.back());
    spare_.pop_back();
    job->record.clear();
    job->done.store(false);
    return job;
}

void EnvelopeReadAhead::recycle(std::shared_ptr<Job> job) {
    // Only a job no thread holds any more; others go when the thread lets go of them.
    if (job.use_count() == 1 && spare_.size() < window) spare_.push_back(std::move(job));
}

void EnvelopeReadAhead::queueAfter(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry,
                                   const std::optional<ChangeMark>& mark, size_t room) {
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
    {
        std::unique_lock guard = postoffice::lockBriefly(lock_);
        for (size_t index = 0; index < count; ++index) {
            std::shared_ptr<Job> job = spareJob();
            std::swap(job->entry, listed_[index]);
            if (mark) std::swap(job->dateReceived, dates_[index]);
            job->zone = zone;
            job->mark = mark;
            jobs_.push_back(std::move(job));
        }
        lastQueued_ = jobs_.back()->entry.id;
    }
    startThreads();
    wake_.notify_all();
}

void EnvelopeReadAhead::waitFor(const std::shared_ptr<Job>& job) {
    // Rather than wait, the walk reads ahead itself while there is anything left to read.
    while (!job->done.load()) {
        {
            std::unique_lock guard = postoffice::lockBriefly(lock_);
            if (!claim(helped_)) break;
        }
        takeAll(helped_);
    }
    if (postoffice::spinUntil([&] { return job->done.load(); }, spinLimit)) return;
    std::unique_lock guard(lock_);
    waitedFor_.store(job.get());
    finished_.wait(guard, [&] { return job->done.load(); });
    waitedFor_.store(nullptr);
}

void EnvelopeReadAhead::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
        spare_.clear();
        reached_.reset();
        started_ = 0;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard guard(lock_);
    stopping_ = false;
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
            wake_.wait(guard, [&] { return stopping_ || started_ < jobs_.size(); });
            if (stopping_) return;
            claim(taken);
        }
        takeAll(taken);
    }
}

bool EnvelopeReadAhead::claim(Batch& taken) {
    if (started_ == jobs_.size()) return false;
    size_t end = std::min(jobs_.size(), started_ + batch);
    taken.jobs.assign(jobs_.begin() + static_cast<std::ptrdiff_t>(started_), jobs_.begin() + static_cast<std::ptrdiff_t>(end));
    started_ = end;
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
    for (std::shared_ptr<Job>& job : taken.jobs) {
        job->done.store(true);
        if (waitedFor_.load() == job.get()) {
            std::lock_guard guard(lock_);  // the walk is between its look and its sleep, or asleep
            finished_.notify_all();
        }
        job.reset();  // so that the walk can use it again
    }
    taken.jobs.clear();
}

bool EnvelopeReadAhead::lookUp(Batch& taken) {
    try {
        taken.entries.clear();
        for (const std::shared_ptr<Job>& job : taken.jobs) taken.entries.push_back(&job->entry);
        taken.cached.resize(taken.jobs.size());
        // A file the cache holds as it is now needs no reading.
        cache_.find(taken.entries, [&](size_t index) -> std::optional<postoffice::FileIdentity> {
            struct stat status {};
            const std::string& path = taken.entries[index]->path;
            if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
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
        files::UniqueFd file(::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
