// Simple MAPI speed and memory, beside tools that do the same work, in one run.
//
//   simplemapi_bench [--walks-only] [COUNT ...]      (default: 10000 100000)
//
// For each COUNT: a generated mailbox of COUNT messages walked with MAPIFindNext and
// envelope-only MAPIReadMail (the first walk parses every header, the second finds the
// envelopes in the post office's cache, a third in a new process finds them in the cache's
// file), beside `mlist | mscan` over the same Maildir and
// a loop that opens every message file and reads its first 4 KiB; messages per second for
// each (the best of three rounds that take turns, the envelope cache emptied and the listing
// file removed before each round's first walk), the ratio of the totals of the largest and
// the smallest mailbox, and whether the walks beat mblaze and, once the mailbox was walked,
// the 4-KiB loop.
// Before those, MAPISendMail and MAPIReadMail of a message with a 100 MiB attachment, each in
// a process of its own, with time and peak memory (ru_maxrss), beside `base64` of the file.
#include "bench_support.h"
#include "envelope_cache.h"
#include "simplemapi.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr size_t kLargeAttachment = 100u << 20;
constexpr RateStyle kRateStyle{9, "not available"};

struct WalkResult {
    size_t messages = 0;
    double firstWalk = 0;
    double secondWalk = 0;
    double newProcess = 0;
    double mscan = 0;
    double blockLoop = 0;
};

constexpr int kRounds = 3;

void keepBest(double& best, double seconds) {
    if (seconds >= 0 && (best < 0 || seconds < best)) best = seconds;
}

WalkResult benchWalk(size_t count) {
    fs::path folder = makeTempFolder("bench");
    fs::path maildir = makeBenchMailbox(folder);
    generateMailbox(maildir, count, ReadMarks::none);
    // A mailbox is walked after it was written, not in the same second: the post office
    // rereads a folder changed within the current clock tick on every look.
    sleep(2);
    WalkResult result{count, -1, -1, -1, -1, -1};
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point start = Clock::now();
        size_t blocks = readFirstBlocks(maildir);
        keepBest(result.blockLoop, secondsSince(start));

        postoffice::EnvelopeCache::of(benchEnvelopeCache(maildir)).clear();
        removeKeptWalks(maildir);
        LHANDLE session = logon("bench");
        start = Clock::now();
        size_t walked = walkEnvelopes(session);
        keepBest(result.firstWalk, secondsSince(start));
        start = Clock::now();
        walkEnvelopes(session);
        keepBest(result.secondWalk, secondsSince(start));
        MAPILogoff(session, 0, 0, 0);
        ChildRun fresh = runChild({"/proc/self/exe", "--walk"});
        keepBest(result.newProcess, fresh.succeeded ? fresh.seconds : -1);

        ChildRun mscan = runMscan(maildir);
        keepBest(result.mscan, mscan.succeeded ? mscan.seconds : -1);
        if (walked != count || blocks != count)
            std::fprintf(stderr, "walked %zu, read %zu of %zu\n", walked, blocks, count);
    }
    fs::remove_all(folder);
    return result;
}

// "met" when the walk took less time than the other, with how many times as fast it was.
void printTarget(const char* what, const std::vector<WalkResult>& results, double WalkResult::*walk,
                 double WalkResult::*other) {
    std::printf("  %-44s", what);
    for (const WalkResult& r : results) {
        if (r.*walk < 0 || r.*other < 0) {
            std::printf("  %zu: not measured", r.messages);
            continue;
        }
        std::printf("  %zu: %s (%.2fx)", r.messages, r.*walk < r.*other ? "met" : "NOT MET", r.*other / r.*walk);
    }
    std::printf("\n");
}

void printWalks(const std::vector<WalkResult>& results) {
    for (const WalkResult& r : results) {
        std::printf("mailbox of %zu messages (best of %d rounds; in-process but for the new process)\n", r.messages, kRounds);
        printRate(kRateStyle, "MAPI walk, first (headers parsed)", r.messages, r.firstWalk);
        printRate(kRateStyle, "MAPI walk, again (envelope cache)", r.messages, r.secondWalk);
        printRate(kRateStyle, "MAPI walk, new process (cache file)", r.messages, r.newProcess);
        printRate(kRateStyle, "mlist | mscan", r.messages, r.mscan);
        printRate(kRateStyle, "open + read 4 KiB per file", r.messages, r.blockLoop);
    }
    std::printf("targets (speed-up over the other in brackets)\n");
    printTarget("first walk beats mlist | mscan", results, &WalkResult::firstWalk, &WalkResult::mscan);
    printTarget("new-process walk beats mlist | mscan", results, &WalkResult::newProcess, &WalkResult::mscan);
    printTarget("cached walk beats mlist | mscan", results, &WalkResult::secondWalk, &WalkResult::mscan);
    printTarget("cached walk beats the 4 KiB loop", results, &WalkResult::secondWalk, &WalkResult::blockLoop);
    if (results.size() < 2) return;
    const WalkResult& small = results.front();
    const WalkResult& large = results.back();
    double growth = static_cast<double>(large.messages) / static_cast<double>(small.messages);
    std::printf("ratio of totals, %zu to %zu messages (linear: %.0f)\n", large.messages, small.messages, growth);
    std::printf("  MAPI walk, first %.1f; again %.1f; new process %.1f; mlist | mscan %.1f; 4 KiB loop %.1f\n",
                large.firstWalk / small.firstWalk, large.secondWalk / small.secondWalk,
                large.newProcess / small.newProcess, large.mscan / small.mscan, large.blockLoop / small.blockLoop);
}

void benchLargeAttachment(const char* self) {
    fs::path folder = makeTempFolder("bench");
    makeBenchMailbox(folder);
    fs::path file = folder / "large.bin";
    writeRandomFile(file, kLargeAttachment);
    std::printf("message with a %zu MiB attachment (each in a process of its own)\n", kLargeAttachment >> 20);
    struct Step {
        const char* what;
        ChildRun run;
    };
    for (const Step& step : {Step{"MAPISendMail", runChild({self, "--send-large", file.string()})},
                             Step{"MAPIReadMail", runChild({self, "--read-large"})},
                             Step{"base64 of the file", runBase64(file)}}) {
        if (!step.run.succeeded)
            std::printf("  %-34s failed\n", step.what);
        else
            std::printf("  %-34s %9.3f s  peak memory %7.1f MiB\n", step.what, step.run.seconds,
                        step.run.peakKiB / 1024.0);
    }
    fs::remove_all(folder);
}

int sendLarge(const char* path) {
    LHANDLE session = logon("bench");
    MapiRecipDesc recipient{};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszAddress = const_cast<char*>("bench");
    MapiFileDesc attachment{};
    attachment.nPosition = ~ULONG{0};
    attachment.lpszPathName = const_cast<char*>(path);
    MapiMessage message{};
    message.lpszSubject = const_cast<char*>("large attachment");
    message.lpszNoteText = const_cast<char*>("see the attachment\n");
    message.nRecipCount = 1;
    message.lpRecips = &recipient;
    message.nFileCount = 1;
    message.lpFiles = &attachment;
    ULONG result = MAPISendMail(session, 0, &message, 0, 0);
    MAPILogoff(session, 0, 0, 0);
    return result == SUCCESS_SUCCESS ? 0 : 1;
}

int readLarge() {
    LHANDLE session = logon("bench");
    char id[65] = "";
    if (MAPIFindNext(session, 0, nullptr, id, 0, 0, id) != SUCCESS_SUCCESS) return 1;
    MapiMessage* message = nullptr;
    if (MAPIReadMail(session, 0, id, MAPI_PEEK, 0, &message) != SUCCESS_SUCCESS) return 1;
    bool whole = message->nFileCount == 1 && fs::file_size(message->lpFiles[0].lpszPathName) == kLargeAttachment;
    MAPIFreeBuffer(message);
    MAPILogoff(session, 0, 0, 0);
    return whole ? 0 : 1;
}

}  // namespace

// The walk of a process that finds the envelopes in the cache file the first walk left;
// its time includes starting, logging on and loading that file.
int walkInNewProcess() {
    LHANDLE session = logon("bench");
    walkEnvelopes(session);
    MAPILogoff(session, 0, 0, 0);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--walk") == 0) return walkInNewProcess();
    if (argc == 3 && std::strcmp(argv[1], "--send-large") == 0) return sendLarge(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--read-large") == 0) return readLarge();
    bool walksOnly = argc > 1 && std::strcmp(argv[1], "--walks-only") == 0;
    std::vector<size_t> counts;
    for (int i = walksOnly ? 2 : 1; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
    if (counts.empty()) counts = {10000, 100000};
    // First, while this process is small: a spawned child's peak memory counts the memory
    // of its parent until it starts its own program.
    if (!walksOnly) benchLargeAttachment("/proc/self/exe");
    std::vector<WalkResult> results;
    for (size_t count : counts) results.push_back(benchWalk(count));
    printWalks(results);
    return 0;
}
