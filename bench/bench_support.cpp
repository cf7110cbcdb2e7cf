/*
 * Sets up scratch post offices and test files, then times work on them in this process or in child
 * processes. makePostOffice puts the office's place into the environment and runChild passes that
 * environment on, so a child finds the same office without being told. Shell commands go through
 * runShell to runChild and then waitFor, which turns exit status and resource usage into a
 * ChildRun. A child that cannot be started or waited for gives a default ChildRun with a time of
 * 0, so succeeded has to be looked at before the time.
 */
#include "bench_support.h"

#include "listing_file.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

extern char** environ;

namespace bench {

namespace {

constexpr size_t kLoopReadSize = 4096;

}  // namespace

// The path in single quotes for sh, any quote inside it closed, escaped and reopened.
std::string shellQuoted(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

ChildRun runShell(const std::string& command) { return runChild({"sh", "-c", command}); }

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

fs::path makeTempFolder(const char* name) {
    std::string pattern = std::string("/tmp/ostrelle-") + name + "-XXXXXX";
    // mkdtemp writes the letters it picks over the six X in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

postoffice::PostOffice makePostOffice(const fs::path& folder, std::initializer_list<AccountSpec> accounts) {
    fs::path office = folder / "postoffice";
    fs::path profile = folder / "profile";
    // Makes folder as well when it is missing, so a caller may pass a path that does not exist
    // yet.
    fs::create_directories(profile);
    setenv("OSTRELLE_POSTOFFICE", office.c_str(), 1);
    setenv("OSTRELLE_PROFILE_DIR", profile.c_str(), 1);
    postoffice::PostOffice postOffice(office);
    postOffice.init();
    for (const AccountSpec& account : accounts) postOffice.addAccount(account.login, account.displayName, std::nullopt);
    return postOffice;
}

fs::path makeBenchMailbox(const fs::path& folder) {
    postoffice::PostOffice postOffice = makePostOffice(folder, {{"bench", "Bench Marker"}});
    return postOffice.maildir(*postOffice.accounts().find("bench"));
}

fs::path benchEnvelopeCache(const fs::path& maildir) {
    // Two levels up from the Maildir is taken as the office folder, so the path must have the
    // depth that maildir() gave it.
    postoffice::PostOffice postOffice(maildir.parent_path().parent_path());
    return postOffice.envelopeCacheFile(*postOffice.accounts().find("bench"));
}

void removeKeptWalks(const fs::path& maildir) {
    fs::path cache = benchEnvelopeCache(maildir);
    fs::remove(cache);
    fs::remove(postoffice::listingFileBeside(cache));
}

void generateMailbox(const fs::path& maildir, size_t count, ReadMarks marks) {
    std::string body(900, 'x');
    for (size_t i = 0; i < body.size(); i += 72) body[i] = '\n';
    for (size_t i = 0; i < count; ++i) {
        // everyThird marks 0, 3, 6 and so on as read; allButEveryTenth leaves 0, 10, 20 and so on
        // unread.
        bool read = (marks == ReadMarks::everyThird && i % 3 == 0) || (marks == ReadMarks::allButEveryTenth && i % 10 != 0);
        char name[96];
        // Message 1234 gets second 1700000001 and M234000: a thousand messages share each second,
        // and the index after Q keeps the names unique.
        std::snprintf(name, sizeof name, "%ld.M%06zuP1Q%zu.bench%s", 1700000000L + static_cast<long>(i / 1000),
                      (i % 1000) * 1000, i, read ? ":2,S" : "");
        std::ofstream out(maildir / (read ? "cur" : "new") / name, std::ios::binary);
        out << "From: Sender " << i % 97 << " <sender" << i % 97 << "@example.org>\n"
            << "To: Bench Marker <bench@ostrelle.local>\n"
            << "Subject: Message number " << i << " about the quarterly figures\n"
            << "Date: Tue, 14 Nov 2023 22:13:20 +0000\n"
            << "Message-ID: <" << i << "@example.org>\n"
            << "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n"
            << body << "\n";
    }
}

void writeRandomFile(const fs::path& path, size_t size) {
    std::mt19937_64 random(42);
    std::vector<uint64_t> block(1 << 17);
    std::ofstream out(path, std::ios::binary);
    // A block is 131072 words of 8 bytes, 1 MiB. The last write is cut to what remains: 1.5 MiB
    // takes one full block, then 512 KiB.
    for (size_t written = 0; written < size; written += block.size() * sizeof(uint64_t)) {
        for (uint64_t& word : block) word = random();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(size - written, block.size() * sizeof(uint64_t))));
    }
}

LHANDLE logon(const char* login) {
    LHANDLE session = 0;
    if (MAPILogon(0, login, nullptr, 0, 0, &session) != SUCCESS_SUCCESS) {
        std::fprintf(stderr, "MAPILogon failed\n");
        std::exit(1);
    }
    return session;
}

size_t walkEnvelopes(LHANDLE session, FLAGS findFlags) {
    size_t count = 0;
    char id[65] = "";
    // id is both the seed and the result: empty, it asks for the first message, and after that for
    // the one following the message just found.
    while (MAPIFindNext(session, 0, nullptr, id, findFlags, 0, id) == SUCCESS_SUCCESS) {
        MapiMessage* message = nullptr;
        // MAPI_PEEK leaves the message unread, so a walk of the unread messages does not change
        // the set it is walking.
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
            // An empty file reads 0 bytes and still counts; one that cannot be read does not.
            if (::read(fd, block.data(), block.size()) >= 0) ++count;
            ::close(fd);
        }
    return count;
}

ChildRun waitFor(pid_t pid, Clock::time_point start) {
    int status = 0;
    struct rusage usage {};
    // The usage covers the child and the descendants it waited for; ru_maxrss is the largest
    // single process among them, not their sum.
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    return ChildRun{secondsSince(start), usage.ru_maxrss, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

ChildRun runChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // argv borrows the strings of args, which must hold at least the program's name.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    return waitFor(pid, start);
}

ChildRun runMscan(const fs::path& maildir) {
    // The pipeline's exit status, and so succeeded, is that of mscan.
    return runShell("mlist " + shellQuoted(maildir) + " | mscan > /dev/null 2>&1");
}

ChildRun runBase64(const fs::path& file) { return runShell("base64 " + shellQuoted(file) + " > /dev/null"); }

void printRate(const RateStyle& style, const char* what, size_t messages, double seconds) {
    if (seconds < 0) {
        std::printf("  %-34s %s\n", what, style.unmeasured);
        return;
    }
    std::printf("  %-34s %*.3f s  %10.0f messages/s\n", what, style.secondsWidth, seconds,
                static_cast<double>(messages) / seconds);
}

}  // namespace bench
