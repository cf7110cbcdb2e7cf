#include "envelope_read_ahead.h"

#include "cached_envelope.h"
#include "mime_parser.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <system_error>

namespace simplemapi {

namespace {

// Threads that read ahead at most: with the walk, a few cores are busy, not the machine.
constexpr unsigned maxThreads = 3;

}  // namespace

void EnvelopeReadAhead::reachFor(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry) {
    std::unique_lock guard(lock_);
    while (!jobs_.empty() && jobs_.front()->entry.id < entry.id) jobs_.pop_front();  // passed over by the walk
    if (jobs_.size() < refillBelow) {
        std::string from = std::max(lastQueued_, entry.id);
        std::vector<postoffice::MessageEntry> more = mailbox.following(from, window - jobs_.size());
        for (postoffice::MessageEntry& next : more) {
            lastQueued_ = next.id;
            jobs_.push_back(std::make_shared<Job>(Job{std::move(next)}));
        }
        if (!more.empty()) {
            startThreads();
            wake_.notify_all();
        }
    }
    if (jobs_.empty() || jobs_.front()->entry.id != entry.id) return;
    std::shared_ptr<Job> job = jobs_.front();
    jobs_.pop_front();
    if (!job->started) {
        job->started = true;  // no thread has it: the walk reads it itself
        return;
    }
    waitedFor_ = job.get();
    finished_.wait(guard, [&] { return job->done; });
    waitedFor_ = nullptr;
}

void EnvelopeReadAhead::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard guard(lock_);
    stopping_ = false;
    lastQueued_.clear();
}

void EnvelopeReadAhead::startThreads() {
    if (!threads_.empty()) return;
    unsigned count = std::min(maxThreads, std::max(std::thread::hardware_concurrency(), 1u) - 1);
    try {
        for (unsigned made = 0; made < count; ++made) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the walk reads what no thread took.
    }
}

void EnvelopeReadAhead::work() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [&] {
                if (stopping_) return true;
                auto waiting = std::find_if(jobs_.begin(), jobs_.end(), [](const auto& queued) { return !queued->started; });
                if (waiting != jobs_.end()) job = *waiting;
                return job != nullptr;
            });
            if (stopping_) return;
            job->started = true;
        }
        read(job->entry);
        bool awaited = false;
        {
            std::lock_guard guard(lock_);
            job->done = true;
            awaited = waitedFor_ == job.get();
        }
        if (awaited) finished_.notify_all();
    }
}

void EnvelopeReadAhead::read(const postoffice::MessageEntry& entry) {
    try {
        files::UniqueFd file(::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file.get() < 0) return;
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
        MailEnvelope envelope = parseEnvelope(file.get());
        cache_.store(entry, postoffice::FileIdentity{static_cast<uint64_t>(status.st_ino), static_cast<uint64_t>(status.st_size)},
                     toCacheForm(envelope));
    } catch (...) {
        // The walk reads this message itself and meets whatever went wrong.
    }
}

}  // namespace simplemapi
