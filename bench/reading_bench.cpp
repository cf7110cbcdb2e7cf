// Listing the inbox through VIM, beside the walk under it and tools that do the same work.
//
//   reading_bench [COUNT ...]      (default: 10000 100000)
//
// For each COUNT: a generated inbox of COUNT messages listed with VIMENUMERATEMESSAGES
// (subject, sender, date received and unread mark, in batches, on a fresh container),
// beside the post office's own envelope walk (MAPIFindNext and envelope-only MAPIReadMail),
// `mlist | mscan` over the same Maildir and a loop that reads the first 4 KiB of every
// message file: messages per second for each, the VIM listing's time over the envelope
// walk's, and the ratio of the totals of the largest and the smallest inbox. Both are timed
// after a first run of each has filled the envelope cache of its Simple MAPI session, as
// the best of three alternating runs.
// Then, for each COUNT, an inbox of COUNT messages of which one in ten is unread, asked
// VIMQUERYNEWMESSAGES beside the envelope walk of its unread messages (MAPIFindNext with
// MAPI_UNREAD_ONLY), which is the work the query has to do, timed the same way.
#include "bench_support.h"
#include "simplemapi.h"
#include "vim.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace bench;

constexpr uint16_t batchSize = 256;
constexpr uint32_t subjectSize = 128;
constexpr int timedRuns = 3;
constexpr RateStyle rateStyle{8, "failed"};

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "reading_bench: %s\n", what);
    std::exit(1);
}

// The arrays of one batch: an element per message for each attribute.
struct Batch {
    std::vector<VimRecipient> senders = std::vector<VimRecipient>(batchSize);
    std::vector<char> subjects = std::vector<char>(size_t{batchSize} * subjectSize);
    std::vector<VimDateTime> dates = std::vector<VimDateTime>(batchSize);
    std::vector<uint16_t> unread = std::vector<uint16_t>(batchSize);
};

size_t listThroughVim(VimSession* session) {
    VimContainer* container = nullptr;
    if (VIMOPENMESSAGECONTAINER(session, nullptr, &container) != VIM_SUCCESS) die("cannot open the container");
    Batch batch;
    VimAttributeDescriptor descriptors[] = {
        {VIM_HEADER_SUBJECT, subjectSize, batch.subjects.data()},
        {VIM_HEADER_FROM, sizeof(VimRecipient), batch.senders.data()},
        {VIM_HEADER_DATE, sizeof(VimDateTime), batch.dates.data()},
        {VIM_HEADER_UNREAD, sizeof(uint16_t), batch.unread.data()},
    };
    VimReference position{};
    size_t listed = 0;
    uint16_t more = 1;
    while (more != 0) {
        uint16_t count = batchSize;
        if (VIMENUMERATEMESSAGES(container, &position, 1, 4, descriptors, &count, VIM_FILTER_NONE, nullptr, 0,
                                 &more) != VIM_SUCCESS)
            die("VIMENUMERATEMESSAGES failed");
        listed += count;
    }
    VIMCLOSEMESSAGECONTAINER(container);
    return listed;
}

struct Result {
    size_t messages = 0;
    double envelopeWalk = 0;
    double vimListing = 0;
    double mscan = 0;
    double blockLoop = 0;
    size_t unread = 0;  // in the inbox of the new-mail query
    double unreadWalk = 0;
    double newMailQuery = 0;
};

template <typename Work>
double timed(Work&& work, size_t expected, const char* what) {
    Clock::time_point start = Clock::now();
    size_t done = work();
    double seconds = secondsSince(start);
    if (done != expected) {
        std::fprintf(stderr, "reading_bench: %s saw %zu of %zu messages\n", what, done, expected);
        std::exit(1);
    }
    return seconds;
}

VimSession* openBenchSession() {
    VimSession* session = nullptr;
    if (VIMOPENSESSION(nullptr, "bench", nullptr, 0, VIM_SESSION_OPTION, &session) != VIM_SUCCESS)
        die("VIMOPENSESSION failed");
    return session;
}

// One query, counted as the unread messages it has to visit.
size_t askForNewMail(VimSession* session, size_t unread) {
    uint16_t newMail = 0;
    if (VIMQUERYNEWMESSAGES(session, &newMail) != VIM_SUCCESS) die("VIMQUERYNEWMESSAGES failed");
    return unread;
}

// The new-mail query on an inbox of count messages, one in ten unread, beside the envelope
// walk of those unread messages.
void measureNewMail(size_t count, Result& result) {
    fs::path folder = makeTempFolder("reading-bench");
    fs::path maildir = makeBenchMailbox(folder);
    generateMailbox(maildir, count, ReadMarks::allButEveryTenth);
    result.unread = (count + 9) / 10;
    VimSession* session = openBenchSession();
    LHANDLE mapi = logon("bench");
    const size_t unread = result.unread;
    timed([&] { return walkEnvelopes(mapi, MAPI_UNREAD_ONLY); }, unread, "the first unread walk");
    timed([&] { return askForNewMail(session, unread); }, unread, "the first query");
    result.unreadWalk = result.newMailQuery = 1e300;
    for (int run = 0; run < timedRuns; ++run) {
        result.unreadWalk = std::min(
            result.unreadWalk, timed([&] { return walkEnvelopes(mapi, MAPI_UNREAD_ONLY); }, unread, "the unread walk"));
        result.newMailQuery =
            std::min(result.newMailQuery, timed([&] { return askForNewMail(session, unread); }, unread, "the query"));
    }
    MAPILogoff(mapi, 0, 0, 0);
    VIMCLOSESESSION(session);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

Result measure(size_t count) {
    fs::path folder = makeTempFolder("reading-bench");
    fs::path maildir = makeBenchMailbox(folder);
    generateMailbox(maildir, count, ReadMarks::everyThird);

    VimSession* session = openBenchSession();
    LHANDLE mapi = logon("bench");
    // Each Simple MAPI session keeps its own envelope cache: both are filled first.
    timed([&] { return walkEnvelopes(mapi); }, count, "the first walk");
    timed([&] { return listThroughVim(session); }, count, "the first VIM listing");

    Result result;
    result.messages = count;
    // The best of a few alternating runs, so that other work on the machine weighs less.
    result.envelopeWalk = result.vimListing = 1e300;
    for (int run = 0; run < timedRuns; ++run) {
        result.envelopeWalk =
            std::min(result.envelopeWalk, timed([&] { return walkEnvelopes(mapi); }, count, "the envelope walk"));
        result.vimListing =
            std::min(result.vimListing, timed([&] { return listThroughVim(session); }, count, "the VIM listing"));
    }
    ChildRun mscan = runMscan(maildir);
    result.mscan = mscan.succeeded ? mscan.seconds : -1;
    result.blockLoop = timed([&] { return readFirstBlocks(maildir); }, count, "the 4 KiB loop");
    MAPILogoff(mapi, 0, 0, 0);
    VIMCLOSESESSION(session);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    measureNewMail(count, result);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {10000, 100000};
    std::vector<Result> results;
    for (size_t count : counts) {
        Result r = measure(count);
        results.push_back(r);
        std::printf("%zu messages (in-process: calls timed inside this program)\n", r.messages);
        printRate(rateStyle, "VIMENUMERATEMESSAGES (4 attributes)", r.messages, r.vimListing);
        printRate(rateStyle, "MAPIFindNext + envelope MAPIReadMail", r.messages, r.envelopeWalk);
        printRate(rateStyle, "mlist | mscan", r.messages, r.mscan);
        printRate(rateStyle, "first 4 KiB of every file", r.messages, r.blockLoop);
        std::printf("  VIM listing over the envelope walk: %.2f\n", r.vimListing / r.envelopeWalk);
        std::printf("%zu messages, %zu unread\n", r.messages, r.unread);
        printRate(rateStyle, "VIMQUERYNEWMESSAGES", r.unread, r.newMailQuery);
        printRate(rateStyle, "unread MAPIFindNext + envelope read", r.unread, r.unreadWalk);
        std::printf("  new-mail query over the unread envelope walk: %.2f\n", r.newMailQuery / r.unreadWalk);
    }
    if (results.size() >= 2) {
        const Result& small = results.front();
        const Result& large = results.back();
        std::printf("ratio of totals, %zu to %zu messages (linear: %.0f)\n", large.messages, small.messages,
                    static_cast<double>(large.messages) / static_cast<double>(small.messages));
        std::printf("  VIM listing %.1f; envelope walk %.1f; mlist | mscan %.1f; 4 KiB loop %.1f\n",
                    large.vimListing / small.vimListing, large.envelopeWalk / small.envelopeWalk,
                    large.mscan / small.mscan, large.blockLoop / small.blockLoop);
        std::printf("  new-mail query %.1f; unread envelope walk %.1f\n", large.newMailQuery / small.newMailQuery,
                    large.unreadWalk / small.unreadWalk);
    }
    return 0;
}
