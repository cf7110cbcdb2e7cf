/*
 * Checks that the post office and Python's mailbox module can share a Maildir, in both directions.
 * A script run under python3 either writes messages that a Mailbox then lists, or reads back what
 * the post office delivered and marked. The two sides meet only in the Maildir's files, so names,
 * folders and flags have to mean the same to both.
 */
#include "postoffice_fixture.h"
#include "process.h"

#include <fstream>
#include <iterator>

namespace {

const std::string python = "python3";
const std::string script = std::string(OSTRELLE_SOURCE_DIR) + "/tests/interop/maildir_tool.py";

class PythonMaildirTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        // The import is tried first, so a machine without Python skips these tests. The skip
        // leaves SetUp() before the account is added.
        if (runProcess(python, {"-c", "import mailbox"}).exitCode != 0) GTEST_SKIP() << "no python3 with its mailbox module";
        addUser("alice");
    }
    ProcessResult maildirTool(const std::string& action) {
        return runProcess(python, {script, action, maildir("alice").string()});
    }
};

std::string subjectOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    size_t start = text.find("Subject: ");
    if (start == std::string::npos) return {};
    // 9 is the length of "Subject: ". If no line end follows, the count passed to substr() is
    // larger than what is left, and it stops at the end of the text.
    start += 9;
    return text.substr(start, text.find('\n', start) - start);
}

TEST_F(PythonMaildirTest, MessagesItDeliversAreListedInOrderWithTheirFlags) {
    ProcessResult written = maildirTool("write");
    ASSERT_EQ(written.exitCode, 0) << written.err;
    postoffice::Mailbox box(maildir("alice"));
    const auto& entries = box.messages();
    ASSERT_EQ(entries.size(), 3u);
    const char* subjects[] = {"first", "second", "third"};
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(subjects[i]);
        EXPECT_EQ(subjectOf(entries[i].path), subjects[i]);
        // Only the second of the three messages was written as already read.
        EXPECT_EQ(entries[i].unread(), i != 1);
        EXPECT_LE(entries[i].id.size(), postoffice::maxMessageIdLength);
        EXPECT_NEAR(static_cast<double>(entries[i].delivered), static_cast<double>(time(nullptr)), 60.0);
    }
    // With true, next() passes over messages already read, so from the first it goes to the third.
    EXPECT_EQ(box.next(entries[0].id, true)->id, entries[2].id);
}

TEST_F(PythonMaildirTest, ItReadsWhatWeDeliveredAndMarked) {
    deliver("alice", "From: a@example.org\r\nSubject: ours\r\n\r\nbody\r\n");
    std::string seen = deliver("alice", "From: a@example.org\r\nSubject: read one\r\n\r\nbody\r\n");
    // Marking moves the file to cur/ with the flag S, while the message left alone stays in new/
    // without flags.
    postOffice().mailbox("alice").markSeen(seen);
    ProcessResult listed = maildirTool("read");
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_EQ(listed.out, "ours\tnew\t\nread one\tcur\tS\n");
}

}  // namespace
