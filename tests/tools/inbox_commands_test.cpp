// ostrelle delete, check and the recipients shown by read, from end to end.
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

// Works on one account from two sides: the client runs as a process of its own, while messages are
// delivered and checked through the fixture. A wrong listing in the client therefore cannot hide a
// wrong result.
class InboxCommands : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("reader", "Reader");
    }
    // The login goes in front of the words given. A row that brings its own --user thus has the
    // option twice, reader first and then its own.
    ProcessResult run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"--user", "reader"});
        return runProcess(client, arguments);
    }
    // recipients holds whole header lines, each with its line end, because Subject follows
    // directly. The identifier returned is what markSeen takes.
    std::string deliverTo(const std::string& subject, const std::string& recipients = "To: reader@ostrelle.local\n") {
        return deliver("reader", "From: Ann <ann@example.org>\n" + recipients + "Subject: " + subject + "\n\nbody\n");
    }
    // The subjects of the messages left in the Maildir, read from the files themselves.
    std::set<std::string> subjectsInMaildir() {
        // A set ignores the order of the files but would merge equal subjects, so messages need
        // distinct ones to be told apart.
        std::set<std::string> subjects;
        for (const char* folder : {"new", "cur"})
            for (const fs::directory_entry& entry : fs::directory_iterator(maildir("reader") / folder)) {
                std::ifstream in(entry.path());
                for (std::string line; std::getline(in, line);)
                    if (line.rfind("Subject: ", 0) == 0) subjects.insert(line.substr(9));
            }
        return subjects;
    }
};

// The rows build on each other: each starts with the messages the one before has left, so their
// order matters.
TEST_F(InboxCommands, DeleteRemovesTheMessagesTheListingNumbered) {
    for (const char* subject : {"m1", "m2", "m3", "m4", "m5"}) deliverTo(subject);
    struct Row {
        std::vector<std::string> arguments;
        int exitCode;
        std::set<std::string> left;
    };
    // In the first row, 4 and 2 are m4 and m2. Were the numbers taken anew after each removal, the
    // second 4 would lie past the end of the three messages left. In the last row 3 is m5.
    const Row rows[] = {
        // Numbers are those of the listing before any removal, in any order, named twice or not.
        {{"delete", "4", "2", "4"}, 0, {"m1", "m3", "m5"}},
        // Now m5 is number 3; a number past the end removes nothing, not even the others.
        {{"delete", "1", "4"}, 1, {"m1", "m3", "m5"}},
        {{"delete", "1", "x"}, 1, {"m1", "m3", "m5"}},
        {{"delete", "0"}, 1, {"m1", "m3", "m5"}},
        {{"delete"}, 2, {"m1", "m3", "m5"}},
        {{"delete", "3"}, 0, {"m1", "m3"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.arguments));
        ProcessResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        // Errors must be reported, and success must be silent.
        EXPECT_EQ(result.err.empty(), row.exitCode == 0) << result.err;
        // Checked after failures too, so a refused command that had already removed something
        // would be noticed.
        EXPECT_EQ(subjectsInMaildir(), row.left);
    }
}

// The exit code carries the answer: 0 for new mail, 1 for none and 2 for an error. Code 1 is thus
// no failure and must leave standard error empty.
TEST_F(InboxCommands, CheckAnswersAsMailDashEDoes) {
    struct Row {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    };
    // Filled by the row that delivers the message and used by the later row that marks it as read,
    // so the rows must run in order. The lambdas hold it by reference, so it has to outlive them.
    std::string id;
    const Row rows[] = {
        {"an empty inbox", [] {}, {"check"}, 1, "no new mail\n"},
        {"unread mail", [&] { id = deliverTo("new"); }, {"check"}, 0, "new mail\n"},
        // Each run is a process of its own: what is unread is new to it.
        {"asked again", [] {}, {"check"}, 0, "new mail\n"},
        {"read mail only", [&] { postOffice().mailbox("reader").markSeen(id); }, {"check"}, 1, "no new mail\n"},
        {"an argument", [] {}, {"check", "now"}, 2, ""},
        {"an unknown option", [] {}, {"check", "--all"}, 2, ""},
        {"a login that cannot log on", [] {}, {"--user", "nobody", "check"}, 2, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The change happens here, just before the command, and not when the table is built.
        row.change();
        ProcessResult result = run(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err.empty(), row.exitCode != 2) << result.err;
    }
}

// Delivers one message with several recipients and a copy, then one with neither, and reads them
// as numbers 1 and 2.
TEST_F(InboxCommands, ReadShowsToAndCc) {
    deliverTo("both", "To: Bob <bob@example.org>, carol@example.org\nCc: Dan <dan@example.org>\n");
    deliverTo("no copies");
    ProcessResult both = run({"read", "1"});
    EXPECT_EQ(both.exitCode, 0) << both.err;
    // One search across all the lines also fixes their order and shows that nothing stands between
    // them.
    EXPECT_NE(both.out.find("From: Ann <ann@example.org>\nTo: Bob <bob@example.org>, carol@example.org\n"
                            "Cc: Dan <dan@example.org>\nReceived: "),
              std::string::npos)
        << both.out;
    ProcessResult plain = run({"read", "2"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    // Received must follow To at once, so a message without copies gets no empty line in place of
    // Cc.
    EXPECT_NE(plain.out.find("\nTo: reader@ostrelle.local\nReceived: "), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("Cc:"), std::string::npos) << plain.out;
}

}  // namespace
