/*
 * Sends one fixed letter with session number 0 and checks which user it goes out as, or why it is
 * refused. A session already open in the process comes first, then the user named in the profile,
 * with a password prompt or a send dialog where the flags ask for them. Sends that involve a
 * terminal run in a forked child, which passes the MAPI result back as its exit status. Bob's
 * mailbox is the shared evidence: the tests count its files or read the originator from it.
 */
#include "mapi_fixture.h"

#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

const Letter kToBob{"hello", "hi", {{MAPI_TO, nullptr, "bob"}}, {}};

// Runs a send of kToBob with session 0 in a child with no controlling terminal.
ULONG sendWithoutTerminal(FLAGS flags) {
    pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal, so the child cannot fall back on the one the
        // tests were started from.
        setsid();
        // An exit status keeps eight bits, enough for the small MAPI codes expected here. _exit
        // leaves the test framework's exit handlers to the parent.
        _exit(static_cast<int>(kToBob.send(0, flags)));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 0xFFFF lies above the largest exit status, 255, so a child ended by a signal cannot pass for
    // one that returned a result.
    return WIFEXITED(status) ? static_cast<ULONG>(WEXITSTATUS(status)) : 0xFFFF;
}

// Reads what the child shows on its terminal until text appears (or 10 s pass).
bool waitFor(int master, const std::string& text) {
    // A prompt may arrive split over several reads, so the pieces are joined before searching.
    // Text after the prompt is dropped on return, which works because the next prompt is shown
    // only after this one is answered.
    std::string seen;
    while (seen.find(text) == std::string::npos) {
        pollfd ready{master, POLLIN, 0};
        // The ten seconds start anew with each piece of output.
        if (poll(&ready, 1, 10000) <= 0) return false;
        char chunk[256];
        ssize_t got = read(master, chunk, sizeof chunk);
        if (got <= 0) return false;
        seen.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

struct Exchange {
    std::string prompt;
    std::string answer;
};

// Runs a send of kToBob with session 0 in a child whose terminal gives the answers.
ULONG sendOnTerminal(FLAGS flags, const std::vector<Exchange>& exchanges) {
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) _exit(static_cast<int>(kToBob.send(0, flags)));
    bool answered = true;
    for (const Exchange& exchange : exchanges) {
        // After one missed prompt the remaining exchanges are skipped, so no answer is typed into
        // the wrong question.
        answered = answered && waitFor(master, exchange.prompt);
        if (answered) (void)!write(master, exchange.answer.data(), exchange.answer.size());
    }
    // The child may still be waiting for input, and waitpid would then never return.
    if (!answered) kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Closed after the child has ended, since closing the master side earlier would hang up its
    // terminal.
    close(master);
    EXPECT_TRUE(answered);
    return WIFEXITED(status) ? static_cast<ULONG>(WEXITSTATUS(status)) : 0xFFFF;
}

}  // namespace

using DefaultSessionTest = SimpleMapiTest;

// The profile names alice, yet the letter must come from carol: the open session wins over the
// profile.
TEST_F(DefaultSessionTest, UsesTheSessionOpenInTheProcess) {
    writeProfile("[Microsoft Mail]\nLogin=alice\n");
    logon("carol", "secret");
    ASSERT_EQ(kToBob.send(0), SUCCESS_SUCCESS);
    MessagePtr message = readOnly(logon("bob"));
    ASSERT_TRUE(message && message->lpOriginator);
    EXPECT_STREQ(message->lpOriginator->lpszAddress, "carol@ostrelle.local");
}

TEST_F(DefaultSessionTest, LogsOnAsTheProfilesUserWhenNoPasswordIsNeeded) {
    struct Row {
        const char* name;
        const char* profile;
        ULONG result;
    } rows[] = {
        {"user without password", "[Microsoft Mail]\nLogin=alice\n", SUCCESS_SUCCESS},
        {"user with password", "[Microsoft Mail]\nLogin=carol\n", MAPI_E_LOGIN_FAILURE},
        {"unknown user", "[Microsoft Mail]\nLogin=mallory\n", MAPI_E_LOGIN_FAILURE},
        {"no default user", "[Other]\nLogin=alice\n", MAPI_E_LOGIN_FAILURE},
    };
    // A running total, because the mailbox is not emptied between rows. The first row makes it 1,
    // and the three refused ones must leave it at 1.
    size_t delivered = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeProfile(row.profile);
        EXPECT_EQ(kToBob.send(0), row.result);
        if (row.result == SUCCESS_SUCCESS) ++delivered;
        EXPECT_EQ(messageFiles("bob"), delivered);
    }
    MessagePtr message = readOnly(logon("bob"));
    ASSERT_TRUE(message && message->lpOriginator);
    EXPECT_STREQ(message->lpOriginator->lpszAddress, "alice@ostrelle.local");
}

// Alice needs no password, so her row gets past the logon and fails at the send dialog; carol's
// rows need the password prompt first.
TEST_F(DefaultSessionTest, DialogsWithoutTerminalFail) {
    struct Row {
        const char* name;
        const char* login;
        FLAGS flags;
    } rows[] = {
        {"password prompt", "carol", MAPI_LOGON_UI},
        {"send dialog", "alice", MAPI_DIALOG},
        {"both", "carol", MAPI_LOGON_UI | MAPI_DIALOG},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeProfile(std::string("[Microsoft Mail]\nLogin=") + row.login + "\n");
        EXPECT_EQ(sendWithoutTerminal(row.flags), MAPI_E_FAILURE);
        EXPECT_EQ(messageFiles("bob"), 0u);
    }
}

// A wrong password ends the send before the dialog, hence its single exchange. The byte \x04 is
// Ctrl-D, which on an empty line ends the input and counts as the user giving up, not as a wrong
// password.
TEST_F(DefaultSessionTest, TerminalAnswersDecide) {
    writeProfile("[Microsoft Mail]\nLogin=carol\n");
    FLAGS both = MAPI_LOGON_UI | MAPI_DIALOG;
    struct Row {
        const char* name;
        std::vector<Exchange> exchanges;
        ULONG result;
    } rows[] = {
        {"password, then send", {{"Password for carol: ", "secret\n"}, {"[y/N] ", "y\n"}}, SUCCESS_SUCCESS},
        {"password, then cancel", {{"Password for carol: ", "secret\n"}, {"[y/N] ", "n\n"}}, MAPI_USER_ABORT},
        {"wrong password", {{"Password for carol: ", "guess\n"}}, MAPI_E_LOGIN_FAILURE},
        {"prompt ended", {{"Password for carol: ", "\x04"}}, MAPI_USER_ABORT},
    };
    size_t delivered = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sendOnTerminal(both, row.exchanges), row.result);
        if (row.result == SUCCESS_SUCCESS) ++delivered;
        EXPECT_EQ(messageFiles("bob"), delivered);
    }
}
