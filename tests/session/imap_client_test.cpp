// The ostrelle client for an account whose mail Dovecot holds: nothing new to learn, the
// same commands as for a local account, through the VIM exports.
#include "imap_mailbox.h"
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

// A text part and a binary part in one message, so that it serves both the read and the save
// command.
const char* const kWithAttachment =
    "From: Alice <alice@example.org>\r\nTo: robin@example.org\r\nSubject: the map\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nThe map is attached.\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"map.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAECAwQFBgc=\r\n--b--\r\n";

class ImapClientTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        imap_ = std::make_unique<ImapMailbox>(postOffice(), "robin");
        // A fatal failure in SetUp skips the test body, so no command runs against a mailbox that
        // is not ready.
        ASSERT_TRUE(imap_->ready()) << imap_->why();
        // The order counts: the commands address messages by number, tea as 1 and the map as 2.
        imap_->put("From: Bob <bob@example.org>\nSubject: tea\n\nAt four.\n");
        imap_->put(kWithAttachment);
    }

    // The options stand before the command, and the password goes in as a line on standard input.
    // Each call logs on anew, so a wrong password can be tried after good ones.
    ProcessResult run(const std::vector<std::string>& command, const std::string& password = ImapMailbox::password) {
        std::vector<std::string> arguments{"--user", "robin", "--password-stdin"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return runProcess(client, arguments, password + "\n");
    }

    // Destroyed with the fixture object, so after TearDown but before the base class part.
    std::unique_ptr<ImapMailbox> imap_;
};

TEST_F(ImapClientTest, ListsReadsSavesAndDeletes) {
    ProcessResult listed = run({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("tea"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("the map"), std::string::npos) << listed.out;
    ProcessResult read = run({"read", "2"});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("The map is attached."), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("map.bin"), std::string::npos) << read.out;
    std::filesystem::path saved = root() / "saved";
    std::filesystem::create_directories(saved);
    ProcessResult save = run({"save", "2", saved.string()});
    ASSERT_EQ(save.exitCode, 0) << save.err;
    std::ifstream file(saved / "map.bin", std::ios::binary);
    // The length 8 is given because the first byte is zero: without it the literal would end at
    // once and compare as an empty string.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(file)), {}), std::string("\0\1\2\3\4\5\6\7", 8));
    // Comes after read and save, which need the map to be message 2.
    ProcessResult deleted = run({"delete", "1"});
    ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
    // Looks at the inbox without going through the client. The search gives a line per message, so
    // one newline means one message is left of the two.
    ProcessResult left = imap_->mailCommand({"search"}, {"mailbox", "INBOX", "ALL"});
    EXPECT_EQ(std::count(left.out.begin(), left.out.end(), '\n'), 1) << left.out;
    listed = run({"list"});
    EXPECT_EQ(listed.out.find("tea"), std::string::npos) << listed.out;
    // A refused logon has to show in the exit code, not just in the output.
    EXPECT_EQ(run({"list"}, "wrong").exitCode, 1);
}

}  // namespace
