// The whole client as a user runs it, beside the tools that do the same work, in one run:
//
//   client_bench [COUNT ...]      (default: 10000 100000)
//
// Whole processes, best of three, on Maildirs of realistic generated mail (header counts,
// sizes, senders, dates and subjects that vary, encoded words among them; cur/ and new/,
// read and unread), in the machine's own time zone (TZ is left as it is):
//   `ostrelle list` first (nothing kept: no envelope cache, no listing file) and with
//   the cache warm, beside `ls -f` of cur and new, a loop that opens every file and
//   reads 4 KiB, and mblaze's `mlist | mscan`; system calls per message (strace -c -f)
//   of the first walk and of mblaze; peak memory of the warm walk and its growth from
//   the smallest mailbox to the largest;
//   `ostrelle entries VIM_PUBLIC` at 10,000 users beside one `sqlite3` SELECT of the same
//   rows;
//   `ostrelle send --attach` of 100 MiB beside `base64 FILE > OUT && sync OUT`, and
//   `ostrelle save` of it beside `base64 -d > OUT`, with peak memory.
// Each goal is printed with its ratio and whether it is met.
#include "bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace bench;

// Each timed command runs this often and its fastest successful run counts, which keeps a passing
// load on the machine out of the figures.
constexpr int kRounds = 3;
constexpr size_t kUsers = 10000;
constexpr size_t kAttachment = 100u << 20;

// Set at the start of main, before any benchmark builds a command from it.
fs::path ostrelle;  // the client, beside this program

// A failed run never replaces best, and the first successful one always does: 0.9, 0.7 and 0.8 s
// leave 0.7. The peak memory kept is that of the fastest run, not the lowest seen. If every round
// fails, best stays a default ChildRun with succeeded false, which microseconds and ratioOf turn
// into -1.
void keepBest(ChildRun& best, const ChildRun& run) {
    if (run.succeeded && (!best.succeeded || run.seconds < best.seconds)) best = run;
}

// What a mail generator would give: mixed headers, sizes and people.
void generateRealisticMailbox(const fs::path& maildir, size_t count) {
    static const char* names[] = {"Alice Liddell", "Bob Dodgson", "=?UTF-8?B?w5xiZXIgQ2jDqGY=?=", "\"Carol, Q.\"",
                                  "Dave", "Eve Example", "Frank O'Hara", "Grace Hopper"};
    static const char* subjects[] = {"Quarterly figures", "Re: lunch on Friday?", "=?UTF-8?Q?R=C3=A9sum=C3=A9_attached?=",
                                     "[list] Weekly digest, issue 42", "Fwd: your order has shipped",
                                     "Meeting notes", "=?ISO-8859-1?Q?Gr=FC=DFe?= aus Berlin"};
    // The fixed seed repeats the same draws on each run, so figures from two runs of the program
    // describe the same mail. Adding or removing a draw changes every message after it.
    std::mt19937 random(7);
    for (size_t i = 0; i < count; ++i) {
        // About two thirds are read. Of the rest, half lie in cur/ without the S flag and half in
        // new/, so a lister meets both kinds of unread message.
        bool read = random() % 3 != 0;
        bool inCur = read || random() % 2 == 0;
        // Messages start 317 seconds apart and the random part stays below 300, so the times rise
        // strictly with i: message 10 falls between 1600003170 and 1600003469, message 11 at
        // 1600003487 or later.
        long seconds = 1600000000L + static_cast<long>(i) * 317 + static_cast<long>(random() % 300);
        char name[128];
        std::snprintf(name, sizeof name, "%ld.M%06uP%uQ%zu.mailhost%s", seconds, static_cast<unsigned>(random() % 1000000),
                      1000 + static_cast<unsigned>(random() % 30000), i, inCur ? (read ? ":2,S" : ":2,") : "");
        std::ofstream out(maildir / (inCur ? "cur" : "new") / name, std::ios::binary);
        // One to six folded Received headers, and a signature in half the messages, put a varying
        // amount of text before the headers a listing shows, so a parser has to skip them and
        // follow continuation lines.
        size_t received = 1 + random() % 6;
        for (size_t r = 0; r < received; ++r)
            out << "Received: from relay" << r << ".example.net (relay" << r << ".example.net [192.0.2." << r
                << "])\n\tby mx.example.org with ESMTPS id " << random() << "\n\tfor <bench@ostrelle.local>; Tue, 14 Nov 2023 22:13:20 +0000\n";
        if (random() % 2 == 0)
            out << "DKIM-Signature: v=1; a=rsa-sha256; d=example.net; s=sel;\n\tbh=" << std::string(44, 'b')
                << ";\n\tb=" << std::string(200, 'k') << "\n";
        const char* sender = names[random() % std::size(names)];
        out << "From: " << sender << " <sender" << random() % 500 << "@example.net>\n"
            << "To: Bench Marker <bench@ostrelle.local>";
        // Adds none to three further recipients after the first, on the same header line.
        for (size_t c = random() % 4; c > 0; --c) out << ", Person " << c << " <p" << c << "@example.com>";
        out << "\n";
        if (random() % 4 == 0) out << "Cc: team@example.org\n";
        out << "Subject: " << subjects[random() % std::size(subjects)] << " " << i << "\n"
            << "Date: Tue, 14 Nov 2023 22:13:20 +0100\n"
            << "Message-ID: <" << i << "." << random() << "@example.net>\n";
        if (random() % 3 == 0) out << "List-Id: Weekly <weekly.lists.example.org>\nList-Unsubscribe: <mailto:leave@example.org>\n";
        out << "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\n";
        // Between 3 and 122 lines, so message sizes spread widely.
        size_t lines = 3 + random() % 120;
        for (size_t l = 0; l < lines; ++l) out << "Some text of the message, line " << l << ", as people write it.\n";
    }
}

// What benchWalks measured on one mailbox. The runs hold the best of their rounds; the two call
// counts stay at -1 when strace gave no figure.
struct WalkFigures {
    size_t count = 0;
    ChildRun first, warm, listing, blocks, mscan;
    double firstCalls = -1, mscanCalls = -1;
};

// System calls per message of a command (strace -c -f, its total line), -1 without strace.
double callsPerMessage(const std::string& command, size_t count, const fs::path& folder) {
    fs::path report = folder / "strace.txt";
    // The command is quoted whole as one argument of the inner sh, so quotes already inside it
    // survive the outer shell. The report goes to its own file, apart from the command's output,
    // which is dropped. Calls of the inner sh itself are counted too, for either command alike,
    // and weigh less per message as the mailbox grows.
    ChildRun run = runShell("strace -f -c -o " + shellQuoted(report) + " sh -c " + shellQuoted(command) + " > /dev/null 2>&1");
    if (!run.succeeded) return -1;
    std::ifstream in(report);
    // Keeps the last line with the word total, the sum under strace's table. Without one, last
    // stays empty, nothing can be parsed from it and the result is -1.
    std::string line, last;
    while (std::getline(in, line))
        if (line.find("total") != std::string::npos) last = line;
    double percent = 0, seconds = 0, perCall = 0, calls = 0;
    if (std::sscanf(last.c_str(), "%lf %lf %lf %lf", &percent, &seconds, &perCall, &calls) != 4 &&
        std::sscanf(last.c_str(), "%lf %lf %lf", &percent, &seconds, &calls) != 3)
        return -1;
    return calls / static_cast<double>(count);
}

WalkFigures benchWalks(const fs::path& folder, size_t count) {
    // Also points OSTRELLE_POSTOFFICE at this new office, which is how the client started below
    // finds the mailbox.
    fs::path maildir = makeBenchMailbox(folder);
    generateRealisticMailbox(maildir, count);
    sleep(2);  // a listing settles once the folders are a clock tick old
    std::string list = shellQuoted(ostrelle) + " --user bench list > /dev/null";
    WalkFigures figures;
    figures.count = count;
    for (int round = 0; round < kRounds; ++round) {
        // The order within a round matters: with the kept files gone, the next list is a first
        // walk, and the one after it is warm because it finds what the first left behind. Only the
        // client's own files are removed; the kernel's page cache is left as it is.
        removeKeptWalks(maildir);
        keepBest(figures.first, runShell(list));
        keepBest(figures.warm, runShell(list));
        keepBest(figures.listing, runShell("ls -f " + shellQuoted(maildir / "cur") + " " + shellQuoted(maildir / "new") + " > /dev/null"));
        // This loop runs inside the benchmark, so its time holds no process start, and its peak
        // memory is given as 0.
        Clock::time_point start = Clock::now();
        readFirstBlocks(maildir);
        keepBest(figures.blocks, ChildRun{secondsSince(start), 0, true});
        keepBest(figures.mscan, runMscan(maildir));
    }
    // The rounds ended with a warm cache; without this the traced walk would not be a first one.
    removeKeptWalks(maildir);
    figures.firstCalls = callsPerMessage(ostrelle.string() + " --user bench list", count, folder);
    figures.mscanCalls = callsPerMessage("mlist " + shellQuoted(maildir) + " | mscan", count, folder);
    return figures;
}

// Time per message: 1.5 s over 100,000 messages gives 15. A run that failed gives -1.
double microseconds(const ChildRun& run, size_t count) {
    return run.succeeded ? run.seconds * 1e6 / static_cast<double>(count) : -1;
}

// ratio may also be a plain amount, such as MiB or microseconds, held against a limit in the same
// unit. A negative one means not measured, and a value equal to the limit meets the goal.
void printGoal(const char* what, double ratio, double limit, bool lowerIsBetter = true) {
    if (ratio < 0) {
        std::printf("  %-62s not measured\n", what);
        return;
    }
    bool met = lowerIsBetter ? ratio <= limit : ratio >= limit;
    std::printf("  %-62s %6.2f (goal %s %.2f): %s\n", what, ratio, lowerIsBetter ? "<=" : ">=", limit, met ? "met" : "NOT MET");
}

// How many times as long a took as b: 0.9 s against 1.0 s gives 0.90. It is -1 when either failed,
// which printGoal reports as not measured.
double ratioOf(const ChildRun& a, const ChildRun& b) {
    return a.succeeded && b.succeeded && b.seconds > 0 ? a.seconds / b.seconds : -1;
}

// Expects at least one entry, ordered by size: the goals are judged on the last as the largest
// mailbox, and growth is measured from the first.
void reportWalks(const std::vector<WalkFigures>& all) {
    for (const WalkFigures& f : all) {
        std::printf("mailbox of %zu messages, whole processes, best of %d (microseconds per message)\n", f.count, kRounds);
        std::printf("  %-44s %8.2f\n", "ls -f of cur and new", microseconds(f.listing, f.count));
        std::printf("  %-44s %8.2f\n", "open and read 4 KiB of every file", microseconds(f.blocks, f.count));
        std::printf("  %-44s %8.2f  %.1f system calls per message\n", "mlist | mscan", microseconds(f.mscan, f.count), f.mscanCalls);
        std::printf("  %-44s %8.2f  %.1f system calls per message\n", "ostrelle list, first (nothing kept)",
                    microseconds(f.first, f.count), f.firstCalls);
        std::printf("  %-44s %8.2f  peak memory %.1f MiB\n", "ostrelle list, cache warm", microseconds(f.warm, f.count),
                    f.warm.peakKiB / 1024.0);
    }
    const WalkFigures& large = all.back();
    std::printf("goals at %zu messages\n", large.count);
    // With a limit of 0.9 the first walk has to be at least a tenth faster than mblaze, not merely
    // level with it.
    printGoal("first walk against mlist | mscan", ratioOf(large.first, large.mscan), 0.9);
    printGoal("system calls per message of the first walk against mblaze's",
              large.firstCalls >= 0 && large.mscanCalls > 0 ? large.firstCalls / large.mscanCalls : -1, 1.0);
    printGoal("warm walk against the 4-KiB read loop", ratioOf(large.warm, large.blocks), 0.5);
    printGoal("peak memory of the warm walk, MiB", large.warm.peakKiB / 1024.0, 32);
    if (all.size() > 1) {
        const WalkFigures& small = all.front();
        char what[96];
        std::snprintf(what, sizeof what, "warm walk time, %zu against %zu messages", large.count, small.count);
        // Time may grow in step with the mailbox plus a tenth: from 10,000 to 100,000 messages the
        // limit is 1.1 * 10 = 11. With a single mailbox there is nothing to compare, and the goal
        // is left out.
        printGoal(what, ratioOf(large.warm, small.warm), 1.1 * static_cast<double>(large.count) / static_cast<double>(small.count));
    }
}

void benchEntries(const fs::path& folder) {
    postoffice::PostOffice office = makePostOffice(folder, {{"bench", "Bench Marker"}});
    {
        // One transaction around all the accounts spares a commit for each of the 10,000. The
        // block ends it before any child process opens the database.
        postoffice::Transaction together(office.database());
        for (size_t i = 0; i < kUsers; ++i)
            office.addAccount("user" + std::to_string(i), "User Number " + std::to_string(i), std::nullopt);
        together.commit();
    }
    fs::path database = folder / "postoffice" / "postoffice.db";
    ChildRun entries, select, startup;
    for (int round = 0; round < kRounds; ++round) {
        keepBest(entries, runShell(shellQuoted(ostrelle) + " --user bench entries VIM_PUBLIC > /dev/null"));
        // whoami stands for the cost of starting the client, so that it can be taken off the time
        // of entries below.
        keepBest(startup, runShell(shellQuoted(ostrelle) + " --user bench whoami > /dev/null"));
        keepBest(select, runShell("sqlite3 " + shellQuoted(database) + " 'SELECT * FROM dir_fields' > /dev/null"));
    }
    // The one extra user is the bench account the commands log on with.
    std::printf("public address list of %zu users, whole processes, best of %d\n", kUsers + 1, kRounds);
    std::printf("  %-44s %8.2f us per entry (start-up %.1f ms)\n", "ostrelle entries VIM_PUBLIC",
                microseconds(entries, kUsers), startup.seconds * 1e3);
    std::printf("  %-44s %8.2f us per entry\n", "sqlite3 SELECT of the same rows", microseconds(select, kUsers));
    // Only the time beyond start-up is charged to the entries: 120 ms against 80 ms for whoami
    // leaves 40 ms, or 4 microseconds for each of 10,000 users, within the goal of 5.
    double beyond = entries.succeeded && startup.succeeded ? (entries.seconds - startup.seconds) * 1e6 / kUsers : -1;
    printGoal("entries, microseconds per entry beyond start-up", beyond, 5.0);
}

void benchAttachment(const fs::path& folder) {
    // The returned object is not needed: the account is in the office on disk, and the environment
    // leads the client there.
    makePostOffice(folder, {{"bench", "Bench Marker"}});
    fs::path file = folder / "large.bin";
    writeRandomFile(file, kAttachment);
    fs::path encoded = folder / "large.b64";
    fs::path saved = folder / "saved";
    fs::create_directory(saved);
    ChildRun send, base64, save, decode;
    for (int round = 0; round < kRounds; ++round) {
        // Runs before the decode step, which reads the file written here. The sync makes the
        // reference include getting the data to disk, not just into the page cache.
        keepBest(base64, runShell("base64 " + shellQuoted(file) + " > " + shellQuoted(encoded) + " && sync " + shellQuoted(encoded)));
        // The echo supplies the message text on standard input. It comes before save, which needs
        // a delivered message to take the attachment from.
        keepBest(send, runShell("echo see attached | " + shellQuoted(ostrelle) + " --user bench send --to bench --subject large --attach " +
                                shellQuoted(file)));
        keepBest(decode, runShell("base64 -d " + shellQuoted(encoded) + " > " + shellQuoted(folder / "decoded")));
        // An emptied folder gives each save the same start, with no file of an earlier round in
        // its way.
        fs::remove_all(saved);
        fs::create_directory(saved);
        keepBest(save, runShell(shellQuoted(ostrelle) + " --user bench save 1 " + shellQuoted(saved) + " > /dev/null"));
    }
    std::printf("a %zu MiB attachment, whole processes, best of %d\n", kAttachment >> 20, kRounds);
    std::printf("  %-44s %8.3f s  peak memory %.1f MiB\n", "ostrelle send --attach", send.seconds, send.peakKiB / 1024.0);
    std::printf("  %-44s %8.3f s\n", "base64 FILE > OUT && sync OUT", base64.seconds);
    std::printf("  %-44s %8.3f s  peak memory %.1f MiB\n", "ostrelle save", save.seconds, save.peakKiB / 1024.0);
    std::printf("  %-44s %8.3f s\n", "base64 -d > OUT", decode.seconds);
    printGoal("send against base64 && sync", ratioOf(send, base64), 1.2);
    printGoal("save against base64 -d", ratioOf(save, decode), 1.1);
    printGoal("peak memory of send, MiB", send.peakKiB / 1024.0, 64);
    printGoal("peak memory of save, MiB", save.peakKiB / 1024.0, 64);
}

}  // namespace

int main(int argc, char** argv) {
    // Resolved from the running program itself, so the client is found whatever the working
    // directory or a symbolic link used to start the benchmark.
    ostrelle = fs::canonical("/proc/self/exe").parent_path() / "ostrelle";
    std::vector<size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
    if (counts.empty()) counts = {10000, 100000};
    // reportWalks relies on this order to tell the smallest mailbox from the largest.
    std::sort(counts.begin(), counts.end());
    fs::path root = makeTempFolder("client-bench");
    std::vector<WalkFigures> walks;
    // Each size gets its own folder, such as walk10000, and so its own office. The benchmarks must
    // run one after another, since each points the process environment at its own office.
    for (size_t count : counts) walks.push_back(benchWalks(root / ("walk" + std::to_string(count)), count));
    reportWalks(walks);
    benchEntries(root / "entries");
    benchAttachment(root / "attachment");
    fs::remove_all(root);
    // Goals that are not met show only in the printed lines; the exit status stays 0.
    return 0;
}
