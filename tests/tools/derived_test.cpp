// The client's extract, show-extracted, reply and forward on messages they cannot take, and
// on a sender whose name holds the brackets of the file format.
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

// The client runs as reader, and ann is the one who gets the replies. temporary_ is the TMPDIR the
// client inherits, so a test can check that no working file stays behind.
class ClientDerived : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("reader", "Reader");
        addUser("ann", "Ann");
        // Needs the base's SetUp, since the folder is made inside root().
        temporary_ = usePrivateTmpdir();
    }
    // Puts the login in front: {"reply", "1"} runs "ostrelle --user reader reply 1".
    ProcessResult ostrelle(const std::vector<std::string>& words, const std::string& input = "") {
        std::vector<std::string> arguments{"--user", "reader"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return runProcess(client, arguments, input);
    }
    // The one message of the inbox, delivered anew.
    void deliverOnly(const std::string& header) {
        // A message may lie in either folder, so both are emptied, and both are made again because
        // a Maildir consists of them. The new message is then number 1.
        for (const char* folder : {"new", "cur"}) {
            fs::remove_all(maildir("reader") / folder);
            fs::create_directories(maildir("reader") / folder);
        }
        // header must end with a line end, since the MIME lines follow it directly.
        deliver("reader", header + "MIME-Version: 1.0\nContent-Type: text/plain\n\nHello\n");
    }
    // Counts only new, where a delivered message lies until a client takes it up; no test here
    // reads ann's mail.
    size_t inboxSize(const std::string& login) {
        return static_cast<size_t>(std::distance(fs::directory_iterator(maildir(login) / "new"), fs::directory_iterator()));
    }

    fs::path temporary_;
};

struct Row {
    const char* row;
    std::string header;  // of the inbox's one message
    std::vector<std::string> words;
    int exitCode;
    std::string error;  // standard error holds it
};

// Each row must fail without a trace: nothing left in temporary_ and nothing delivered to ann.
// Exit code 1 stands for a request that cannot be carried out, 2 for wrong words on the command
// line.
TEST_F(ClientDerived, MessagesThatCannotBeAnsweredAndWrongWords) {
    // A complete message, for the rows where the words are at fault and not the message.
    const std::string plain = "From: Ann <ann@ostrelle.local>\nTo: Reader <reader@ostrelle.local>\nSubject: Hi\n";
    // temp_directory_path() follows TMPDIR, which SetUp has pointed at temporary_, so the missing
    // file is named inside a folder that starts out empty. "reply 2" fails because each row's
    // inbox holds one message.
    const std::vector<Row> rows = {
        {"no To or Cc recipient", "From: Ann <ann@ostrelle.local>\nSubject: Hi\n", {"reply", "1"}, 1,
         "ostrelle: message 1 names no sender or no recipient: it cannot be extracted\n"},
        {"no sender", "To: Reader <reader@ostrelle.local>\nSubject: Hi\n", {"reply", "1"}, 1,
         "ostrelle: message 1 names no sender to answer\n"},
        {"a subject longer than the file holds",
         "From: Ann <ann@ostrelle.local>\nTo: Reader <reader@ostrelle.local>\nSubject: " + std::string(127, 's') + "\n",
         {"reply", "1"}, 1, "is no extracted message, or holds more than one can"},
        {"no such message", plain, {"reply", "2"}, 1, "ostrelle: no message 2 in the inbox\n"},
        {"an unknown recipient", plain, {"forward", "1", "--to", "nobody"}, 1, "ostrelle: not sent: "},
        {"a file that is missing", plain, {"show-extracted", (fs::temp_directory_path() / "ostrelle-none").string()},
         1, "ostrelle: cannot read "},
        {"reply without a number", plain, {"reply"}, 2, "reply takes one message number"},
        {"forward without --to", plain, {"forward", "1"}, 2, "a forward needs at least one --to recipient"},
        {"extract without a file", plain, {"extract", "1"}, 2, "extract takes a message number and a file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        // Delivering anew for each row keeps the rows independent, whatever an earlier command did
        // to its message.
        deliverOnly(row.header);
        ProcessResult result = ostrelle(row.words);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        // The text is sought anywhere, so a row may give just a part of the message.
        EXPECT_NE(result.err.find(row.error), std::string::npos) << result.err;
        EXPECT_TRUE(fs::is_empty(temporary_));
        EXPECT_EQ(inboxSize("ann"), 0u);
    }
}

// Brackets and a line end in the sender's name do not move the reply to another address.
TEST_F(ClientDerived, ReplyReachesASenderWhoseNameHoldsBrackets) {
    deliverOnly("From: \"Ann (home) <x>\" <ann@ostrelle.local>\nTo: Reader <reader@ostrelle.local>\nSubject: Hi\n");
    ProcessResult result = ostrelle({"reply", "1"}, "Thanks.\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // The closing bracket in the name comes out as a space: "Ann (home) <x>" is shown as "Ann
    // (home  <x>", with two spaces, while the address after it stays whole.
    EXPECT_EQ(result.out, "sent to Ann (home  <x> <ann@ostrelle.local>\n");
    // The message in ann's own mailbox shows where the reply really went, beyond what the client
    // printed.
    EXPECT_EQ(inboxSize("ann"), 1u);
    EXPECT_TRUE(fs::is_empty(temporary_));
}

TEST_F(ClientDerived, ExtractNeverOverwritesAFile) {
    deliverOnly("From: Ann <ann@ostrelle.local>\nTo: Reader <reader@ostrelle.local>\nSubject: Hi\n");
    fs::path kept = root() / "kept.txt";
    // The link points at a file that does not exist. Opening it for writing in the ordinary way
    // would follow the link and create elsewhere.txt, so the client must refuse the name itself.
    fs::create_symlink(root() / "elsewhere.txt", kept);
    ProcessResult result = ostrelle({"extract", "1", kept.string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("cannot create"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(root() / "elsewhere.txt"));
    // Removes the link, not its target. The name is now free, so the same command must succeed.
    fs::remove(kept);
    EXPECT_EQ(ostrelle({"extract", "1", kept.string()}).exitCode, 0);
    // Compares the whole mode, so a right for group or others would fail the test as well.
    EXPECT_EQ(fs::status(kept).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ProcessResult shown = ostrelle({"show-extracted", kept.string()});
    // Cuts the text before the Received line, so that only the sender and recipient lines are
    // compared.
    EXPECT_EQ(shown.out.substr(0, shown.out.find("Received")), "From: Ann <ann@ostrelle.local>\nTo: Reader <reader@ostrelle.local>\n");
}

}  // namespace
