// Envelopes of a first walk read ahead of it on a few threads: while the walk looks at one
// message, the threads open and parse the files of the messages after it and put their
// envelopes into the envelope cache. The walk itself then takes each envelope from the
// cache, checked against its file by name, inode and size as any cached one, so what it
// reports, and in what order, is what reading each file in turn gives.
#pragma once

#include "envelope_cache.h"
#include "mailbox.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace simplemapi {

class EnvelopeReadAhead {
public:
    explicit EnvelopeReadAhead(postoffice::EnvelopeCache& cache) : cache_(cache) {}
    ~EnvelopeReadAhead() { stop(); }
    EnvelopeReadAhead(const EnvelopeReadAhead&) = delete;
    EnvelopeReadAhead& operator=(const EnvelopeReadAhead&) = delete;

    // The walk is at entry and the cache lacks its envelope: the messages after it are
    // read ahead, and when entry's own file is being read already, this waits for it.
    void reachFor(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry);
    // Ends the threads; what they read is in the cache.
    void stop();

private:
    struct Job {
        postoffice::MessageEntry entry;
        bool started = false;
        bool done = false;
    };
    // Messages read ahead of the walk at most, and when more are asked for.
    static constexpr size_t window = 256;
    static constexpr size_t refillBelow = window / 2;

    void startThreads();
    void work();
    void read(const postoffice::MessageEntry& entry);

    postoffice::EnvelopeCache& cache_;
    std::mutex lock_;
    std::condition_variable wake_;      // a job was queued, or the threads are to end
    std::condition_variable finished_;  // a job is done
    std::deque<std::shared_ptr<Job>> jobs_;  // in the walk's order
    std::string lastQueued_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

}  // namespace simplemapi
