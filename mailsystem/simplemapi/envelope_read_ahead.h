// A walk over a mailbox read ahead of on a few threads: while the walk looks at one
// message, the threads take the files of the messages after it, and the walk takes some
// itself rather than wait for the one it is at. A file the envelope cache
// lacks (or holds for another file) is opened and parsed, its envelope put into the cache;
// where the mailbox is watched, a file the cache holds is looked at (inode and size), and
// the envelope record made of it is handed to the walk, which trusts it while the watch has
// seen nothing change since the message was queued. Without a watch the walk looks at each
// file itself.
// Either way the walk takes each envelope from the cache, checked against its file by name,
// inode and size as any cached one, so what it reports, and in what order, is what reading
// each file in turn gives.
#pragma once

#include "date_received.h"
#include "envelope_cache.h"
#include "mailbox.h"
#include "message_record.h"
#include "simplemapi.h"
#include "unique_fd.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace simplemapi {

class EnvelopeReadAhead {
public:
    using ChangeMark = postoffice::Mailbox::ChangeMark;

    explicit EnvelopeReadAhead(postoffice::EnvelopeCache& cache) : cache_(cache) {}
    ~EnvelopeReadAhead() { stop(); }
    EnvelopeReadAhead(const EnvelopeReadAhead&) = delete;
    EnvelopeReadAhead& operator=(const EnvelopeReadAhead&) = delete;

    struct RecordRelease {
        void operator()(MapiMessage* record) const;
    };
    using Record = std::unique_ptr<MapiMessage, RecordRelease>;

    // The walk is at entry, and mark is the mailbox's change mark now (null: unwatched).
    // The messages after it are queued to be read ahead; when entry's own job was queued,
    // this waits for it to be done, taking it or other queued jobs itself meanwhile. Gives the
    // envelope record a thread made of the file as it is (message flags from entry), when
    // that still holds (the same mark), else null: the walk then looks itself. The record is
    // a copy made on the caller's thread, so that the caller releases it where it was made.
    Record reachFor(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry,
                    const std::optional<ChangeMark>& mark);
    // Ends the threads; what they read is in the cache.
    void stop();

private:
    // Where a job is: queued by the walk, taken by a thread (or the walk), done; free once
    // the walk no longer needs it, so that its room serves again.
    enum class Stage : uint8_t { free, queued, taken, done };
    struct Job {
        // Written by the walk when it queues the job, only read by the thread that takes it.
        postoffice::MessageEntry entry;
        // Of entry, made on the walk's thread (the C library converts under a lock of its
        // own), in zone.
        std::string dateReceived;
        TimeZone zone;
        std::optional<ChangeMark> mark;  // the mailbox's when queued
        // Written by that thread, read by the walk once done: on lines of their own, so that
        // the thread's writes do not take from the walk's cache what the walk wrote above.
        alignas(64) std::atomic<Stage> stage{Stage::free};
        MessageRecordDraft record;  // of the file as the thread found it; empty when none
    };
    // Messages read ahead of the walk at most, and when more are asked for.
    static constexpr uint64_t window = 1024;
    static constexpr uint64_t refillBelow = window / 2;
    // Jobs a thread takes at a time, so that the threads seldom meet at the lock.
    static constexpr uint64_t batch = 16;
    // What a thread (or the walk) takes at a time, and the room it uses for that.
    struct Batch {
        std::vector<Job*> jobs;
        std::vector<const postoffice::MessageEntry*> entries;
        std::vector<std::optional<postoffice::Envelope>> cached;  // the cache's for each job
        std::vector<postoffice::EnvelopeCache::Row> rows;         // what the cache is to record
    };

    // Jobs are numbered in the walk's order; number n is kept in jobs_[n % window].
    Job& jobNumbered(uint64_t number) { return jobs_[number % window]; }
    // Without the lock (the walk's own numbers): passes over the jobs before entry's, and
    // gives entry's own when it was queued.
    Job* jobOf(const postoffice::MessageEntry& entry);
    void queueAfter(postoffice::Mailbox& mailbox, const postoffice::MessageEntry& entry,
                    const std::optional<ChangeMark>& mark);
    // How many jobs can be queued now: room is free while the walk and the threads are done
    // with what it held.
    uint64_t roomToQueue();
    // Under lock_: the jobs numbered below end that no one took are not to be taken.
    void dropUntakenBefore(uint64_t end);
    // Under lock_: the jobs the walk passed that no one took are not to be taken.
    void dropPassed();
    // Under lock_: forgets every job queued, as for a new walk.
    void dropAll();
    // The walk takes what no thread took yet while job is not done, then waits for it.
    void waitFor(Job& job);
    void startThreads();
    void work();
    // Under lock_: the next jobs no one took, into taken; false when there are none.
    bool claim(Batch& taken);
    // Takes the jobs claimed, records their envelopes in the cache, and marks them done.
    void takeAll(Batch& taken);
    // Looks the jobs' messages up in the cache at once; false when that failed.
    bool lookUp(Batch& taken);
    // Takes job's file, unless cached holds its envelope, adding what the cache is to
    // record of it to rows.
    void take(Job& job, std::optional<postoffice::Envelope>& cached, std::vector<postoffice::EnvelopeCache::Row>& rows);

    // Where a thread finds entry's file: in its folder kept open, by its name alone (no look
    // along its whole path), else by that path.
    int folderOf(const postoffice::MessageEntry& entry) const;
    static const char* nameIn(int folder, const postoffice::MessageEntry& entry);
    // Opens the mailbox's folders for the threads, once, before any of them looks.
    void openFolders(const postoffice::Mailbox& mailbox);

    postoffice::EnvelopeCache& cache_;
    // Set on the walk's thread before the jobs that use them are queued; closed once the
    // threads ended.
    files::UniqueFd newFolder_;
    files::UniqueFd curFolder_;
    bool foldersOpened_ = false;
    std::mutex lock_;
    std::condition_variable wake_;      // a job was queued, or the threads are to end
    std::condition_variable finished_;  // the job the walk waits for is done
    std::atomic<const Job*> waitedFor_{nullptr};  // that job, so that no other wakes the walk
    std::vector<Job> jobs_;  // window of them once a walk is read ahead of
    // Under lock_: jobs numbered below queued_ were queued, below started_ taken or dropped.
    uint64_t queued_ = 0;
    uint64_t started_ = 0;
    bool stopping_ = false;
    // The walk's own: the threads never use them.
    uint64_t reached_ = 0;  // jobs numbered below it the walk reached or passed
    std::vector<std::thread> threads_;
    std::vector<postoffice::MessageEntry> listed_;  // the entries of the jobs being queued
    std::vector<std::string> dates_;  // their dates received
    std::string lastQueued_;
    std::string lastReached_;  // the message the walk was at last
    Batch helped_;  // jobs the walk takes itself
};

}  // namespace simplemapi
