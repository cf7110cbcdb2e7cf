// The client's logon from end to end: the ostrelle binary over a temporary post office.
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

class ClientLogon : public PostOfficeTest {
protected:
    void SetUp() override {
        // The base has to set up the post office before users can be added to it.
        PostOfficeTest::SetUp();
        // One account with a password and one without, since the tests need both kinds of logon.
        addUser("alice", "Alice Liddell", "secret");
        addUser("bob");
    }
};

TEST_F(ClientLogon, WhoamiNamesTheUserOrSaysWhatWentWrong) {
    struct Row {
        const char* row;
        const char* profile;  // null: no msmail.ini
        std::vector<std::string> arguments;
        const char* input;
        int exitCode;
        const char* out;
        const char* err;
    };
    // Each refusal exits with 1 and prints nothing on standard output, so a script can tell a name
    // from an error. A missing password and an unknown account give the same sentence: alice
    // without a password and nobody differ only in the name quoted. Input that is empty is
    // reported before any logon result, while a last line without a newline still counts as a
    // password.
    const Row rows[] = {
        {"password from standard input", nullptr, {"--user", "alice", "--password-stdin", "whoami"}, "secret\n", 0,
         "Alice Liddell\n", ""},
        {"only the first line counts", nullptr, {"--password-stdin", "--user", "alice", "whoami"}, "secret\nmore\n", 0,
         "Alice Liddell\n", ""},
        {"a last line without its newline", nullptr, {"--user", "alice", "--password-stdin", "whoami"}, "secret", 0,
         "Alice Liddell\n", ""},
        {"no password needed", nullptr, {"--user", "bob", "whoami"}, "", 0, "bob\n", ""},
        {"the profile's login", "[Microsoft Mail]\nLogin=bob\n", {"whoami"}, "", 0, "bob\n", ""},
        {"wrong password", nullptr, {"--user", "alice", "--password-stdin", "whoami"}, "guess\n", 1, "",
         "ostrelle: cannot log on as \"alice\": wrong password, or no such account\n"},
        {"password required", nullptr, {"--user", "alice", "whoami"}, "", 1, "",
         "ostrelle: cannot log on as \"alice\": password required (give it with --password-stdin), or no such "
         "account\n"},
        {"no such account", nullptr, {"--user", "nobody", "whoami"}, "", 1, "",
         "ostrelle: cannot log on as \"nobody\": password required (give it with --password-stdin), or no such "
         "account\n"},
        {"empty standard input", nullptr, {"--user", "alice", "--password-stdin", "whoami"}, "", 1, "",
         "ostrelle: --password-stdin: standard input holds no password line\n"},
        {"no login anywhere", nullptr, {"whoami"}, "", 1, "",
         "ostrelle: no login name: give --user LOGIN or set Login in section [Microsoft Mail] of msmail.ini\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        // A profile left by the previous row would supply a login name. Removing a file that does
        // not exist is no error.
        std::filesystem::remove(profileFolder() / "msmail.ini");
        if (row.profile != nullptr) writeProfile(row.profile);
        ProcessResult result = runProcess(client, row.arguments, row.input);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
    }
}

TEST_F(ClientLogon, AnUnreadablePostOfficeCannotBeReached) {
    std::filesystem::path broken = root() / "broken";
    std::filesystem::create_directories(broken);
    {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the client starts.
        std::ofstream(broken / "postoffice.db") << "not a database";
    }
    // The client inherits the environment of the test process, so the folder is switched around
    // this one run and set back before the checks.
    setenv("OSTRELLE_POSTOFFICE", broken.c_str(), 1);
    ProcessResult result = runProcess(client, {"--user", "alice", "--password-stdin", "whoami"}, "secret\n");
    setenv("OSTRELLE_POSTOFFICE", postOfficeFolder().c_str(), 1);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "ostrelle: cannot log on as \"alice\": cannot reach the mail system\n");
}

// The client on a terminal of its own: the password comes from the logon dialog.
class TerminalUser {
public:
    explicit TerminalUser(const std::vector<std::string>& arguments) {
        // The child gets a new terminal as its standard input, output and error; the parent keeps
        // the other end in terminal_.
        child_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        if (child_ == 0) {
            // execv wants writable pointers but does not change the strings. They belong to client
            // and arguments, and the list must end with a null.
            std::vector<char*> argv{const_cast<char*>(client.c_str())};
            for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(client.c_str(), argv.data());
            // Reached only when execv fails. _exit leaves without running the cleanup of the test
            // process, of which this child is a copy.
            _exit(127);
        }
    }
    ~TerminalUser() {
        if (terminal_ >= 0) close(terminal_);
    }

    // Reads what the terminal shows until text appears; false when the client stops first.
    bool waitFor(const std::string& text) {
        // Searches everything shown so far, so a prompt split over two reads is still found, and a
        // text that has already appeared matches at once.
        while (seen_.find(text) == std::string::npos)
            if (!readSome()) return false;
        return true;
    }
    void type(const std::string& text) { ASSERT_EQ(write(terminal_, text.data(), text.size()), ssize_t(text.size())); }
    int exitCode() {
        // Drains the terminal first: a client with more output than the terminal buffers would
        // block and never exit. It also makes seen() complete for the checks that follow.
        while (readSome()) {
        }
        int status = 0;
        // A client ended by a signal has no exit code and gives -1, which matches no expected
        // value.
        if (waitpid(child_, &status, 0) != child_ || !WIFEXITED(status)) return -1;
        return WEXITSTATUS(status);
    }
    const std::string& seen() const { return seen_; }

private:
    bool readSome() {
        pollfd ready{terminal_, POLLIN, 0};
        // Generous: only a client that hangs ever waits this long.
        if (poll(&ready, 1, 20000) <= 0) return false;
        char buffer[256];
        ssize_t got = read(terminal_, buffer, sizeof buffer);
        // Covers both the end of the output and the read error that Linux reports once the client
        // has closed its side.
        if (got <= 0) return false;
        seen_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t child_ = -1;
    int terminal_ = -1;
    std::string seen_;
};

TEST_F(ClientLogon, OnATerminalTheLogonDialogAsksForThePassword) {
    TerminalUser user({"--user", "alice", "whoami"});
    ASSERT_TRUE(user.waitFor("Quorl Ostrelle Login")) << user.seen();
    ASSERT_TRUE(user.waitFor("Name: [alice] ")) << user.seen();
    // An empty line accepts the name offered in brackets.
    user.type("\n");
    ASSERT_TRUE(user.waitFor("Password: ")) << user.seen();
    user.type("secret\n");
    ASSERT_TRUE(user.waitFor("Cancel? ")) << user.seen();
    // An empty answer here means going on with the logon.
    user.type("\n");
    EXPECT_EQ(user.exitCode(), 0) << user.seen();
    EXPECT_NE(user.seen().find("Alice Liddell"), std::string::npos) << user.seen();
    // The password was typed on this terminal, so finding it in the output would mean that it was
    // echoed.
    EXPECT_EQ(user.seen().find("secret"), std::string::npos) << user.seen();
}

TEST_F(ClientLogon, CancellingTheLogonDialogStopsTheCommand) {
    TerminalUser user({"--user", "alice", "whoami"});
    // Empty answers carry the dialog to its last question; the empty password is never judged,
    // because the cancel comes first.
    for (const char* prompt : {"Name: [alice] ", "Password: "}) {
        ASSERT_TRUE(user.waitFor(prompt)) << user.seen();
        user.type("\n");
    }
    ASSERT_TRUE(user.waitFor("Cancel? ")) << user.seen();
    user.type("cancel\n");
    EXPECT_EQ(user.exitCode(), 1) << user.seen();
    EXPECT_NE(user.seen().find("ostrelle: logon cancelled"), std::string::npos) << user.seen();
}

// A post office that cannot be used says why, never "password required" or "no post office".
TEST_F(ClientLogon, EachReasonThePostOfficeCannotBeUsedHasItsOwnMessage) {
    // Changing the owner of a folder and running the client under another user id both need root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the post office to another user";
    }
    const std::string user = "ostrelle-other";
    std::optional<LocalUser> other = makeLocalUser(user);
    if (!other) {
        GTEST_SKIP() << "cannot make a local user";
    }
    const std::string uid = std::to_string(other->uid), gid = std::to_string(other->gid);
    // Lets other users pass through the parent folder without listing it. Otherwise the other user
    // would be stopped there, and not at the post office folder that the message names.
    ASSERT_EQ(::chmod(root().c_str(), 0711), 0);
    const std::string folder = postOfficeFolder().string();
    struct Row {
        const char* row;
        bool asOtherUser;  // else the post office is given to the other user
        std::string err;
    };
    // The first row keeps the folder with the current user and runs the client as the other one;
    // the second gives the folder away and runs the client as the current user.
    const Row rows[] = {
        {"a folder the user cannot enter", true,
         "ostrelle: cannot log on as \"bob\": permission denied on the post office " + folder + "\n"},
        {"a folder of another user", false,
         "ostrelle: cannot log on as \"bob\": the post office " + folder + " belongs to another user\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        if (!row.asOtherUser) {
            ASSERT_EQ(::chown(folder.c_str(), other->uid, other->gid), 0);
        }
        // setpriv takes on the other user's ids and drops the supplementary groups, so no group
        // membership of root can open the folder.
        ProcessResult result =
            row.asOtherUser ? runProcess("setpriv", {"--reuid=" + uid, "--regid=" + gid, "--clear-groups", client,
                                                     "--user", "bob", "whoami"})
                            : runProcess(client, {"--user", "bob", "whoami"});
        ::chown(folder.c_str(), ::geteuid(), ::getegid());
        // Checked after the folder has been given back, so a failed expectation does not leave it
        // with the wrong owner for the next row.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, row.err);
    }
    removeLocalUser(user);
}

}  // namespace
