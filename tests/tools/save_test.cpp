// ostrelle save from end to end: names from a hostile sender, a second local user racing
// the save, attachments that cannot be saved.
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

struct Attachment {
    std::string name;
    std::string text;
};

// Builds a multipart message with boundary b: a text part, then one part for each attachment. Name
// and text go in as they are, so a name must hold no quote or backslash and no line of a text may
// start with --b, or the parts would come out differently.
std::string messageWith(const std::vector<Attachment>& attachments) {
    std::string message =
        "From: Mallory <mallory@example.org>\nTo: reader@ostrelle.local\nSubject: files\nMIME-Version: 1.0\n"
        "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\nsee the files\n";
    for (const Attachment& attachment : attachments)
        message += "--b\nContent-Type: text/plain\nContent-Disposition: attachment; filename=\"" + attachment.name +
                   "\"\n\n" + attachment.text + "\n";
    return message + "--b--\n";
}

// Dot files are included, so an attachment saved under a hidden name shows up; the set makes
// comparing independent of the order in which the folder is read.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

class ClientSave : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("reader");
    }
    // Asks for message 1 whatever the test, so the wanted message must be the first in the
    // mailbox.
    ProcessResult save(const fs::path& folder) { return runProcess(client, {"--user", "reader", "save", "1", folder}); }
};

TEST_F(ClientSave, NamesFromTheSenderNeitherHideNorOverflowNorStopTheRest) {
    const std::string longName = std::string(247, 'r') + ".txt";   // 251 bytes
    const std::string cutName = std::string(196, 'r') + ".txt";    // the first save's 200 bytes
    // The number goes in after the cut and before the extension: 196 + 8 = 204 bytes.
    const std::string numbered = std::string(196, 'r') + " (1).txt";
    struct Row {
        const char* row;
        std::vector<Attachment> attachments;
        int saves;
        std::set<std::string> saved;
    };
    // Folders in a name are dropped and a leading dot becomes '_'. A second save finds the first
    // one's names taken and adds (1), so two attachments saved twice make four files.
    const Row rows[] = {
        {"a start-up file of the shell", {{".bash_profile", "rm -rf ~"}}, 1, {"_bash_profile"}},
        {"a climbing name to a start-up file", {{"../.forward", "|/bin/sh"}}, 1, {"_forward"}},
        {"a long name saved twice", {{longName, "long"}}, 2, {cutName, numbered}},
        {"after a long name the next file", {{longName, "long"}, {"b.txt", "b"}}, 2,
         {cutName, numbered, "b.txt", "b (1).txt"}},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        fs::remove_all(maildir("reader") / "cur");
        fs::remove_all(maildir("reader") / "new");
        fs::create_directories(maildir("reader") / "cur");
        fs::create_directories(maildir("reader") / "new");
        deliver("reader", messageWith(row.attachments));
        // Each row gets its own folder, or files of earlier rows would take names and add to the
        // set compared below.
        fs::path folder = root() / ("saved-" + std::to_string(++index));
        fs::create_directories(folder);
        for (int round = 0; round < row.saves; ++round) {
            ProcessResult result = save(folder);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err, "");
        }
        EXPECT_EQ(namesIn(folder), row.saved);
    }
}

// The saving user (root here) saves into a folder another local user can write, while that
// user keeps swapping a link to root's file in under the attachment's name.
TEST_F(ClientSave, ALinkSwappedInByAnotherUserIsNeverWrittenThrough) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a second local user";
    const std::string user = "ostrelle-race";
    std::optional<LocalUser> account = makeLocalUser(user);
    if (!account) GTEST_SKIP() << "cannot make a local user";
    const uid_t uid = account->uid;
    const gid_t gid = account->gid;
    deliver("reader", messageWith({{"notes.txt", "overwritten"}}));
    // 0711 lets the other user pass through this folder to shared without listing it.
    ASSERT_EQ(::chmod(root().c_str(), 0711), 0);
    const fs::path shared = root() / "shared";
    const fs::path victim = root() / "victim";
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), uid, gid), 0);
    // The temporary stream closes at the end of this statement, so the text is written before the
    // race starts. Mode 0600 below keeps the other user from writing the file directly.
    std::ofstream(victim) << "precious";
    ::chmod(victim.c_str(), 0600);
    const std::string bait = (shared / "notes.txt").string();
    pid_t attacker = ::fork();
    if (attacker == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group.
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
        for (;;) {
            ::symlink(victim.c_str(), bait.c_str());
            ::unlink(bait.c_str());
        }
    }
    ASSERT_GT(attacker, 0);
    // Results are ignored, as a save may succeed or fail depending on what it meets; only the
    // content of victim counts.
    for (int round = 0; round < 60; ++round) save(shared);
    ::kill(attacker, SIGKILL);
    ::waitpid(attacker, nullptr, 0);
    removeLocalUser(user);
    EXPECT_EQ(wholeFile(victim), "precious");
}

}  // namespace
