// Listing an INBOX on an IMAP server through VIM, beside the one command an IMAP client
// needs for every header, and beside the cached Maildir listing.
//
//   imap_bench [COUNT]      (default: 10000)
//
// A Dovecot server on 127.0.0.1 (Debian's dovecot-imapd) holds COUNT generated messages
// of about 1 KiB; the same messages lie in a Maildir account of the post office. Each
// measurement is a whole process: this program run again as a walker that opens a VIM
// session, lists the inbox with VIMENUMERATEMESSAGES (subject, sender, date, unread mark)
// and closes it. Timed: Python's imaplib logging on and fetching all headers with one
// `UID FETCH 1:* (BODY.PEEK[HEADER])` (the reference, best of three after a first run that
// lets Dovecot build its index), the first IMAP walk (empty envelope cache), the second
// IMAP walk (cache filled by the first), and the second walk of the Maildir account. The
// walker counts the IMAP commands it sent (one round trip each) through the mail hooks'
// journal. Printed: times, commands, and the ratios against the targets (first walk within
// 1.5x of the single fetch; second within 1.2x of the cached Maildir walk plus one round
// trip, the mean time of a NOOP that imaplib measures over many).
#include "bench_support.h"
#include "dovecot_server.h"
#include "mailhooks.h"
#include "process.h"
#include "vim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr const char* kPassword = "bench-password";
constexpr uint16_t kBatch = 256;
constexpr uint32_t kSubjectSize = 128;
constexpr int kTimedRuns = 3;
constexpr RateStyle kRateStyle{8, "failed"};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "imap_bench: %s\n", what.c_str());
    std::exit(1);
}

// The walker: lists login's inbox through VIM and writes "<messages> <IMAP commands>".
int walk(const char* login, const char* password, const char* resultFile) {
    MailHookStartJournal();
    VimSession* session = nullptr;
    if (VIMOPENSESSION(nullptr, login, password, 0, VIM_SESSION_OPTION, &session) != VIM_SUCCESS) return 1;
    VimContainer* container = nullptr;
    if (VIMOPENMESSAGECONTAINER(session, nullptr, &container) != VIM_SUCCESS) return 1;
    std::vector<VimRecipient> senders(kBatch);
    std::vector<char> subjects(size_t{kBatch} * kSubjectSize);
    std::vector<VimDateTime> dates(kBatch);
    std::vector<uint16_t> unread(kBatch);
    VimAttributeDescriptor descriptors[] = {
        {VIM_HEADER_SUBJECT, kSubjectSize, subjects.data()},
        {VIM_HEADER_FROM, sizeof(VimRecipient), senders.data()},
        {VIM_HEADER_DATE, sizeof(VimDateTime), dates.data()},
        {VIM_HEADER_UNREAD, sizeof(uint16_t), unread.data()},
    };
    VimReference position{};
    size_t listed = 0;
    for (uint16_t more = 1; more != 0;) {
        uint16_t count = kBatch;
        if (VIMENUMERATEMESSAGES(container, &position, 1, 4, descriptors, &count, VIM_FILTER_NONE, nullptr, 0, &more) !=
            VIM_SUCCESS)
            return 1;
        listed += count;
    }
    VIMCLOSEMESSAGECONTAINER(container);
    VIMCLOSESESSION(session);
    std::ofstream(resultFile) << listed << ' ' << MailHookJournalCount("IMAP") << '\n';
    return 0;
}

struct Walk {
    double seconds = -1;
    size_t messages = 0;
    size_t commands = 0;
};

Walk runWalker(const char* self, const fs::path& folder, const char* login, const char* password) {
    fs::path result = folder / "walk-result";
    ChildRun run = runChild({self, "--walk", login, password, result.string()});
    Walk walk;
    std::ifstream in(result);
    if (!run.succeeded || !(in >> walk.messages >> walk.commands)) die(std::string("the walk of ") + login + " failed");
    walk.seconds = run.seconds;
    return walk;
}

// A NOOP's time, the mean of many, printed.
constexpr const char* kTimedNoops = "import time\n"
                                    "start = time.perf_counter()\n"
                                    "for _ in range(200): m.noop()\n"
                                    "print((time.perf_counter() - start) / 200)";

// Python's imaplib: logon, SELECT, command, logout; what it printed.
ProcessResult runImaplib(const DovecotServer& server, const char* login, const char* command) {
    std::string port = server.imapsUrl().substr(server.imapsUrl().rfind(':') + 1);
    std::string script = "import imaplib, ssl, sys\n"
                         "m = imaplib.IMAP4_SSL('127.0.0.1', " + port + ", ssl_context=ssl.create_default_context("
                         "cafile=sys.argv[1]))\n"
                         "m.login(sys.argv[2], sys.argv[3])\n"
                         "m.select('INBOX', readonly=True)\n" + command + "\nm.logout()\n";
    ProcessResult result = runProcess("python3", {"-c", script, server.caFile().string(), login, kPassword});
    if (result.exitCode != 0) die("python3 imaplib failed: " + result.err);
    return result;
}

// The same, timed as a whole process (its output dropped).
double timeImaplib(const DovecotServer& server, const char* login, const char* command) {
    Clock::time_point start = Clock::now();
    runImaplib(server, login, command);
    return secondsSince(start);
}

template <typename Run>
double bestOf(Run&& run) {
    double best = 1e300;
    for (int i = 0; i < kTimedRuns; ++i) best = std::min(best, run());
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--walk") return walk(argv[2], argv[3], argv[4]);
    size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;

    DovecotServer server(std::vector<MailUser>{{"remote", kPassword}});
    if (!server.ready()) die("no Dovecot: " + server.why());
    fs::path folder = makeTempFolder("imap-bench");
    fs::path maildir = makeBenchMailbox(folder);
    generateMailbox(maildir, count, ReadMarks::everyThird);
    fs::path remoteMaildir = server.maildir("remote");
    fs::create_directories(remoteMaildir);
    fs::copy(maildir, remoteMaildir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    server.give(remoteMaildir);
    postoffice::PostOffice office(folder / "postoffice");
    postoffice::RemoteAccount remote{*postoffice::parseServerUrl(server.imapsUrl(), postoffice::ServerProtocol::Imap),
                                     std::nullopt, "remote", server.caFile()};
    office.addRemoteAccount("imap", "IMAP Bench", remote);

    const char* fetchAll = "m.uid('FETCH', '1:*', '(BODY.PEEK[HEADER])')";
    timeImaplib(server, "remote", fetchAll);  // Dovecot builds its index
    double singleFetch = bestOf([&] { return timeImaplib(server, "remote", fetchAll); });
    ProcessResult noops = runImaplib(server, "remote", kTimedNoops);
    double roundTrip = std::strtod(noops.out.c_str(), nullptr);
    Walk first = runWalker(argv[0], folder, "imap", kPassword);
    Walk second = runWalker(argv[0], folder, "imap", kPassword);
    runWalker(argv[0], folder, "bench", "");
    Walk maildirWalk = runWalker(argv[0], folder, "bench", "");
    for (int run = 1; run < kTimedRuns; ++run) {
        Walk again = runWalker(argv[0], folder, "imap", kPassword);
        if (again.seconds < second.seconds) second = again;
        Walk local = runWalker(argv[0], folder, "bench", "");
        if (local.seconds < maildirWalk.seconds) maildirWalk = local;
    }
    if (first.messages != count || second.messages != count || maildirWalk.messages != count)
        die("a walk did not list every message");

    std::printf("%zu messages, whole processes (best of %d where repeated)\n", count, kTimedRuns);
    printRate(kRateStyle, "imaplib UID FETCH 1:* (headers)", count, singleFetch);
    printRate(kRateStyle, "VIM listing over IMAP, first walk", count, first.seconds);
    printRate(kRateStyle, "VIM listing over IMAP, second walk", count, second.seconds);
    printRate(kRateStyle, "VIM listing of the Maildir, cached", count, maildirWalk.seconds);
    std::printf("  IMAP commands (round trips): first walk %zu, second walk %zu\n", first.commands, second.commands);
    std::printf("  one round trip (an imaplib NOOP): %.6f s\n", roundTrip);
    double firstRatio = first.seconds / singleFetch;
    double secondRatio = second.seconds / (maildirWalk.seconds + roundTrip);
    std::printf("  first walk over the single fetch: %.2f (target 1.5: %s)\n", firstRatio,
                firstRatio <= 1.5 ? "met" : "not met");
    std::printf("  second walk over the cached Maildir walk plus a round trip: %.2f (target 1.2: %s)\n", secondRatio,
                secondRatio <= 1.2 ? "met" : "not met");
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
