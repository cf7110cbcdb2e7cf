// Simple MAPI speed and memory, beside tools that do the same work, in one run.
//
//   simplemapi_bench [--walks-only] [COUNT ...]      (default: 10000 100000)
//
// For each COUNT: a generated mailbox of COUNT messages walked with MAPIFindNext and
// envelope-only MAPIReadMail (the first walk parses every header, the second finds the
// envelopes in the post office's cache, a third in a new process finds them in the cache's
// file), beside `mlist | mscan` over the same Maildir and
// a loop that opens every message file and reads its first 4 KiB; messages per second for
// each (the best of three rounds that take turns, the envelope cache emptied before each
// round's first walk), the ratio of the totals of the largest and the smallest mailbox, and
// whether the walks beat mblaze and, once the mailbox was walked, the 4-KiB loop.
// Before those, MAPISendMail and MAPIReadMail of a message with a 100 MiB attachment, each in
// a process of its own, with time and peak memory (ru_maxrss), beside `base64` of the file.
#include "envelope_cache.h"
#include "postoffice.h"
#include "simplemapi.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kLargeAttachment = 100u << 20;
constexpr size_t kLoopReadSize = 4096;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

fs::path makeTempFolder() {
    char name[] = "/tmp/ostrelle-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return name;
}

void usePostOffice(const fs::path& folder) { setenv("OSTRELLE_POSTOFFICE", folder.c_str(), 1); }

fs::path makePostOffice(const fs::path& folder) {
    fs::path office = folder / "postoffice";
    usePostOffice(office);
    postoffice::PostOffice postOffice(office);
    postOffice.init();
    postOffice.addAccount("bench", "Bench Marker", std::nullopt);
    return postOffice.maildir(*postOffice.accounts().find("bench"));
}

// Messages written straight into new/ under Maildir names (no sync per message: this
// measures reading, and a real delivery's fsync would only slow the setup).
void generateMailbox(const fs::path& maildir, size_t count) {
    std::string body(900, 'x');
    for (size_t i = 0; i < body.size(); i += 72) body[i] = '\n';
    long base = 1700000000;
    for (size_t i = 0; i < count; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "%ld.M%06zuP1Q%zu.bench", base + static_cast<long>(i / 1000),
                      (i % 1000) * 1000, i);
        std::ofstream out(maildir / "new" / name, std::ios::binary);
        out << "From: Sender " << i % 97 << " <sender" << i % 97 << "@example.org>\n"
            << "To: Bench Marker <bench@ostrelle.local>\n"
            << "Subject: Message number " << i << " about the quarterly figures\n"
            << "Date: Tue, 14 Nov 2023 22:13:20 +0000\n"
            << "Message-ID: <" << i << "@example.org>\n"
            << "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n"
            << body << "\n";
    }
}

LHANDLE logon() {
    LHANDLE session = 0;
    if (MAPILogon(0, "bench", nullptr, 0, 0, &session) != SUCCESS_SUCCESS) {
        std::fprintf(stderr, "MAPILogon failed\n");
        std::exit(1);
    }
    return session;
}

size_t walkEnvelopes(LHANDLE session) {
    size_t count = 0;
    char id[65] = "";
    while (MAPIFindNext(session, 0, nullptr, id, 0, 0, id) == SUCCESS_SUCCESS) {
        MapiMessage* message = nullptr;
        if (MAPIReadMail(session, 0, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK, 0, &message) != SUCCESS_SUCCESS) {
            std::fprintf(stderr, "MAPIReadMail failed on %s\n", id);
            std::exit(1);
        }
        MAPIFreeBuffer(message);
        ++count;
    }
    return count;
}

size_t readFirstBlocks(const fs::path& maildir) {
    std::vector<char> block(kLoopReadSize);
    size_t count = 0;
    for (const char* folder : {"new", "cur"})
        for (const auto& entry : fs::directory_iterator(maildir / folder)) {
            int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            if (::read(fd, block.data(), block.size()) >= 0) ++count;
            ::close(fd);
        }
    return count;
}

struct ChildRun {
    double seconds = 0;
    long maxRssKiB = 0;
    bool ok = false;
};

ChildRun runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    return ChildRun{secondsSince(start), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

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
    fs::path folder = makeTempFolder();
    fs::path maildir = makePostOffice(folder);
    generateMailbox(maildir, count);
    // A mailbox is walked after it was written, not in the same second: the post office
    // rereads a folder changed within the current clock tick on every look.
    sleep(2);
    WalkResult result{count, -1, -1, -1, -1, -1};
    for (int round = 0; round < kRounds; ++round) {
        Clock::time_point start = Clock::now();
        size_t blocks = readFirstBlocks(maildir);
        keepBest(result.blockLoop, secondsSince(start));

        postoffice::EnvelopeCache::of(maildir).clear();
        LHANDLE session = logon();
        start = Clock::now();
        size_t walked = walkEnvelopes(session);
        keepBest(result.firstWalk, secondsSince(start));
        start = Clock::now();
        walkEnvelopes(session);
        keepBest(result.secondWalk, secondsSince(start));
        MAPILogoff(session, 0, 0, 0);
        postoffice::EnvelopeCache::of(maildir).flush();
        ChildRun fresh = runChild({"/proc/self/exe", "--walk"});
        keepBest(result.newProcess, fresh.ok ? fresh.seconds : -1);

        ChildRun mscan = runChild({"sh", "-c", "mlist '" + maildir.string() + "' | mscan > /dev/null 2>&1"});
        keepBest(result.mscan, mscan.ok ? mscan.seconds : -1);
        if (walked != count || blocks != count)
            std::fprintf(stderr, "walked %zu, read %zu of %zu\n", walked, blocks, count);
    }
    fs::remove_all(folder);
    return result;
}

void printRate(const char* what, size_t messages, double seconds) {
    if (seconds < 0) {
        std::printf("  %-34s not available\n", what);
        return;
    }
    std::printf("  %-34s %9.3f s  %10.0f messages/s\n", what, seconds, static_cast<double>(messages) / seconds);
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
        std::printf("mailbox of %zu messages (best of %d rounds)\n", r.messages, kRounds);
        printRate("MAPI walk, first (headers parsed)", r.messages, r.firstWalk);
        printRate("MAPI walk, again (envelope cache)", r.messages, r.secondWalk);
        printRate("MAPI walk, new process (cache file)", r.messages, r.newProcess);
        printRate("mlist | mscan", r.messages, r.mscan);
        printRate("open + read 4 KiB per file", r.messages, r.blockLoop);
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

void writeRandomFile(const fs::path& path, size_t size) {
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    for (size_t written = 0; written < size; written += block.size() * sizeof(uint64_t)) {
        for (uint64_t& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(size - written, block.size() * sizeof(uint64_t))));
    }
}

void benchLargeAttachment(const char* self) {
    fs::path folder = makeTempFolder();
    makePostOffice(folder);
    fs::path file = folder / "large.bin";
    writeRandomFile(file, kLargeAttachment);
    std::printf("message with a %zu MiB attachment (each in a process of its own)\n", kLargeAttachment >> 20);
    struct Step {
        const char* what;
        std::vector<std::string> args;
    } steps[] = {
        {"MAPISendMail", {self, "--send-large", file.string()}},
        {"MAPIReadMail", {self, "--read-large"}},
        {"base64 of the file", {"sh", "-c", "base64 '" + file.string() + "' > /dev/null"}},
    };
    for (const Step& step : steps) {
        ChildRun run = runChild(step.args);
        if (!run.ok)
            std::printf("  %-34s failed\n", step.what);
        else
            std::printf("  %-34s %9.3f s  peak memory %7.1f MiB\n", step.what, run.seconds, run.maxRssKiB / 1024.0);
    }
    fs::remove_all(folder);
}

int sendLarge(const char* path) {
    LHANDLE session = logon();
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
    LHANDLE session = logon();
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
    LHANDLE session = logon();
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
    setenv("TZ", "UTC", 1);
    // First, while this process is small: a spawned child's peak memory counts the memory
    // of its parent until it starts its own program.
    if (!walksOnly) benchLargeAttachment("/proc/self/exe");
    std::vector<WalkResult> results;
    for (size_t count : counts) results.push_back(benchWalk(count));
    printWalks(results);
    return 0;
}
