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
#include "postoffice.h"
#include "simplemapi.h"
#include "vim.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t loopReadSize = 4096;
constexpr uint16_t batchSize = 256;
constexpr uint32_t subjectSize = 128;
constexpr int timedRuns = 3;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "reading_bench: %s\n", what);
    std::exit(1);
}

fs::path makePostOffice(const fs::path& folder) {
    fs::path office = folder / "postoffice";
    setenv("OSTRELLE_POSTOFFICE", office.c_str(), 1);
    setenv("OSTRELLE_PROFILE_DIR", (folder / "profile").c_str(), 1);
    fs::create_directories(folder / "profile");
    postoffice::PostOffice postOffice(office);
    postOffice.init();
    postOffice.addAccount("bench", "Bench Marker", std::nullopt);
    return postOffice.maildir(*postOffice.accounts().find("bench"));
}

// Messages written straight into new/ under Maildir names; every third one read.
void generateInbox(const fs::path& maildir, size_t count) {
    std::string body(900, 'x');
    for (size_t i = 0; i < body.size(); i += 72) body[i] = '\n';
    for (size_t i = 0; i < count; ++i) {
        char name[96];
        std::snprintf(name, sizeof name, "%ld.M%06zuP1Q%zu.bench%s", 1700000000L + static_cast<long>(i / 1000),
                      (i % 1000) * 1000, i, i % 3 == 0 ? ":2,S" : "");
        std::ofstream out(maildir / (i % 3 == 0 ? "cur" : "new") / name, std::ios::binary);
        out << "From: Sender " << i % 97 << " <sender" << i % 97 << "@example.org>\n"
            << "To: Bench Marker <bench@ostrelle.local>\n"
            << "Subject: Message number " << i << " about the quarterly figures\n"
            << "Date: Tue, 14 Nov 2023 22:13:20 +0000\n"
            << "Message-ID: <" << i << "@example.org>\n"
            << "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n"
            << body << "\n";
    }
}

size_t walkEnvelopes(LHANDLE session) {
    size_t count = 0;
    char id[65] = "";
    while (MAPIFindNext(session, 0, nullptr, id, 0, 0, id) == SUCCESS_SUCCESS) {
        MapiMessage* message = nullptr;
        if (MAPIReadMail(session, 0, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK, 0, &message) != SUCCESS_SUCCESS)
            die("MAPIReadMail failed");
        MAPIFreeBuffer(message);
        ++count;
    }
    return count;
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

size_t readFirstBlocks(const fs::path& maildir) {
    std::vector<char> block(loopReadSize);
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

// Seconds a shell command took, or -1 when it failed.
double timeShell(const std::string& command) {
    std::string shell = "sh";
    std::string flag = "-c";
    char* argv[] = {shell.data(), flag.data(), const_cast<char*>(command.c_str()), nullptr};
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = secondsSince(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

struct Result {
    size_t messages = 0;
    double envelopeWalk = 0;
    double vimListing = 0;
    double mscan = 0;
    double blockLoop = 0;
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

Result measure(size_t count) {
    char name[] = "/tmp/ostrelle-reading-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) die("cannot make a temporary folder");
    fs::path folder = name;
    fs::path maildir = makePostOffice(folder);
    generateInbox(maildir, count);

    VimSession* session = nullptr;
    if (VIMOPENSESSION(nullptr, "bench", nullptr, 0, VIM_SESSION_OPTION, &session) != VIM_SUCCESS)
        die("VIMOPENSESSION failed");
    LHANDLE mapi = 0;
    if (MAPILogon(0, "bench", nullptr, 0, 0, &mapi) != SUCCESS_SUCCESS) die("MAPILogon failed");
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
    result.mscan = timeShell("mlist '" + maildir.string() + "' | mscan > /dev/null 2>&1");
    result.blockLoop = timed([&] { return readFirstBlocks(maildir); }, count, "the 4 KiB loop");
    MAPILogoff(mapi, 0, 0, 0);
    VIMCLOSESESSION(session);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}

void printRate(const char* what, size_t messages, double seconds) {
    if (seconds < 0)
        std::printf("  %-34s failed\n", what);
    else
        std::printf("  %-34s %8.3f s  %10.0f messages/s\n", what, seconds, static_cast<double>(messages) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoull(argv[i], nullptr, 10));
    if (counts.empty()) counts = {10000, 100000};
    setenv("TZ", "UTC", 1);
    std::vector<Result> results;
    for (size_t count : counts) {
        Result r = measure(count);
        results.push_back(r);
        std::printf("%zu messages\n", r.messages);
        printRate("VIMENUMERATEMESSAGES (4 attributes)", r.messages, r.vimListing);
        printRate("MAPIFindNext + envelope MAPIReadMail", r.messages, r.envelopeWalk);
        printRate("mlist | mscan", r.messages, r.mscan);
        printRate("first 4 KiB of every file", r.messages, r.blockLoop);
        std::printf("  VIM listing over the envelope walk: %.2f\n", r.vimListing / r.envelopeWalk);
    }
    if (results.size() >= 2) {
        const Result& small = results.front();
        const Result& large = results.back();
        std::printf("ratio of totals, %zu to %zu messages (linear: %.0f)\n", large.messages, small.messages,
                    static_cast<double>(large.messages) / static_cast<double>(small.messages));
        std::printf("  VIM listing %.1f; envelope walk %.1f; mlist | mscan %.1f; 4 KiB loop %.1f\n",
                    large.vimListing / small.vimListing, large.envelopeWalk / small.envelopeWalk,
                    large.mscan / small.mscan, large.blockLoop / small.blockLoop);
    }
    return 0;
}
