// The client loads the remote-mail library for an account on a server only, and only the
// one beside its libsimplemapi.so; one that is missing or from another build fails the
// logon as a server that cannot be reached does.
#include "imap_mailbox.h"
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

const std::string binaries = OSTRELLE_BINARY_DIR;
const std::string client = binaries + "/bin/ostrelle";

class RemoteLibraryClientTest : public PostOfficeTest {
protected:
    // Two accounts with one message each: alice has her mailbox in the post office itself, robin
    // has his on an IMAP server. The subjects differ, so the output of a listing shows whose
    // mailbox was read. The server must be ready before anything is put into it.
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice");
        deliver("alice", "From: Bob <bob@example.org>\nSubject: tea\n\nAt four.\n");
        imap_ = std::make_unique<ImapMailbox>(postOffice(), "robin");
        ASSERT_TRUE(imap_->ready()) << imap_->why();
        imap_->put("From: Bob <bob@example.org>\nSubject: scones\n\nWith cream.\n");
    }

    // Robin's password goes in through standard input, ended by a newline, while alice has none
    // and gets empty input.
    ProcessResult list(const std::string& login, const std::vector<std::string>& environment = {}) {
        if (login != "robin") return runProcess(client, {"--user", login, "list"}, "", environment);
        return runProcess(client, {"--user", login, "--password-stdin", "list"}, std::string(ImapMailbox::password) + "\n",
                          environment);
    }

    std::unique_ptr<ImapMailbox> imap_;
};

TEST_F(RemoteLibraryClientTest, OnlyAnAccountOnAServerLoadsIt) {
    struct Row {
        const char* login;
        const char* subject;
        bool remote;
    } rows[] = {{"alice", "tea", false}, {"robin", "scones", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.login);
        // LD_DEBUG=files makes the dynamic loader report on standard error which files it loads
        // and initialises, so the run itself tells what was taken in.
        ProcessResult listed = list(row.login, {"LD_DEBUG=files"});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_NE(listed.out.find(row.subject), std::string::npos) << listed.out;
        // The full path is compared, so a library of the same name from another folder would not
        // count.
        EXPECT_EQ(listed.err.find("calling init: " + binaries + "/lib/libostrelle-remote.so") != std::string::npos,
                  row.remote);
        // These come in as dependencies of the remote-mail library. Finding one in alice's run
        // would mean that something she uses links it directly.
        for (const char* linked : {"file=libetpan.so", "file=libgnutls.so", "file=libcurl-gnutls.so"})
            EXPECT_EQ(listed.err.find(linked) != std::string::npos, row.remote) << linked;
    }
}

TEST_F(RemoteLibraryClientTest, AnUnusableLibraryFailsTheLogonAsAnUnreachableServerDoes) {
    std::filesystem::path text = root() / "text";
    std::ofstream(text) << "not a library\n";
    const std::string impostors = REMOTE_IMPOSTORS;
    struct Row {
        const char* name;
        std::optional<std::filesystem::path> beside;  // put beside libsimplemapi.so
    } rows[] = {{"missing", std::nullopt},
                {"not a library", text},
                {"other interface", impostors + "/libremote_other_interface.so"},
                {"other release", impostors + "/libremote_other_release.so"}};
    std::vector<ProcessResult> failed;
    for (const Row& row : rows) {
        // libsimplemapi.so found first in a folder of its own; the build's libraries, the
        // right remote-mail library among them, next on the search path.
        std::filesystem::path folder = root() / row.name;
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(binaries + "/lib/libsimplemapi.so", folder / "libsimplemapi.so");
        // The missing row puts nothing here, which leaves the right library reachable through the
        // second folder of the search path alone. A logon that succeeded would show that the path
        // had been searched.
        if (row.beside) std::filesystem::copy_file(*row.beside, folder / "libostrelle-remote.so");
        failed.push_back(list("robin", {"LD_LIBRARY_PATH=" + folder.string() + ":" + binaries + "/lib"}));
    }
    // Stopped only after the loop: the four runs above had a working server, so their failures
    // come from the library.
    imap_->server().stop();
    ProcessResult unreachable = list("robin");
    ASSERT_NE(unreachable.exitCode, 0);
    for (size_t i = 0; i < failed.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(failed[i].exitCode, unreachable.exitCode) << failed[i].err;
        // The error text must match too, so the user is told the same thing in both cases.
        EXPECT_EQ(failed[i].err, unreachable.err);
    }
}

}  // namespace
