// Pieces the benchmark programs share: a scratch post office with a generated Maildir, the
// walks timed against each other, child processes measured for time and peak memory, and
// the printing of a rate.
#pragma once

#include "postoffice.h"
#include "simplemapi.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start);

// A new folder /tmp/ostrelle-<name>-XXXXXX; the program ends when none can be made.
fs::path makeTempFolder(const char* name);

struct AccountSpec {
    const char* login;
    const char* displayName;
};

// A post office at folder/postoffice with the accounts given (no passwords), named by
// OSTRELLE_POSTOFFICE for this process and its children, beside a profile folder of its
// own (OSTRELLE_PROFILE_DIR) so that no run touches the user's profile.
postoffice::PostOffice makePostOffice(const fs::path& folder, std::initializer_list<AccountSpec> accounts);

// The Maildir of the account bench ("Bench Marker") in a new post office under folder.
fs::path makeBenchMailbox(const fs::path& folder);

// The envelope cache file of the bench account, whose Maildir makeBenchMailbox made.
fs::path benchEnvelopeCache(const fs::path& maildir);
// Removes what walks keep of that Maildir in the post office's cache folder (the envelope
// cache file and the listing file), so that the next walk is a first one.
void removeKeptWalks(const fs::path& maildir);

enum class ReadMarks { none, everyThird, allButEveryTenth };

// Messages of about 1 KiB written straight under Maildir names (no sync per message: the
// programs measure reading, and a real delivery's fsync would only slow the setup); those
// marked read go to cur/ with the S flag, the others to new/.
void generateMailbox(const fs::path& maildir, size_t count, ReadMarks marks);

// A file of size pseudo-random bytes, the same for every run.
void writeRandomFile(const fs::path& path, size_t size);

// Simple MAPI logon of the account; the program ends when it fails.
LHANDLE logon(const char* login);

// MAPIFindNext over the inbox (with findFlags: MAPI_UNREAD_ONLY walks the unread messages)
// with an envelope-only MAPIReadMail of each message; the number of messages read. The
// program ends when a read fails.
size_t walkEnvelopes(LHANDLE session, FLAGS findFlags = 0);

// Opens every message file of the Maildir and reads its first 4 KiB: the number of files read.
size_t readFirstBlocks(const fs::path& maildir);

struct ChildRun {
    double seconds = 0;
    long peakKiB = 0;
    bool succeeded = false;
};

// Waits for the child started at start: its time, peak memory (ru_maxrss) and whether it
// exited with 0.
ChildRun waitFor(pid_t pid, Clock::time_point start);

// Runs a program found on PATH (or by its path) with the arguments, args[0] naming it.
ChildRun runChild(const std::vector<std::string>& args);

// A command of sh; its time and peak memory are those of the shell and what it ran.
ChildRun runShell(const std::string& command);
// path in single quotes for sh.
std::string shellQuoted(const fs::path& path);

// `mlist | mscan` over the Maildir, its output dropped.
ChildRun runMscan(const fs::path& maildir);
// `base64` of the file, its output dropped.
ChildRun runBase64(const fs::path& file);

// How one program lays out a rate: the width of the seconds and the word for a time that
// could not be measured (a negative one).
struct RateStyle {
    int secondsWidth;
    const char* unmeasured;
};

// "  <what> <seconds> s  <messages per second> messages/s" on one line.
void printRate(const RateStyle& style, const char* what, size_t messages, double seconds);

}  // namespace bench
