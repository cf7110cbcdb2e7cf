/*
 * Feeds damaged, odd and hostile-looking mail through delivery and reading, and checks that a
 * message still comes out and that attachments land where they should. The cases mostly go through
 * readDelivered(), which delivers raw bytes to alice, reads them in one shared session and checks
 * each attachment file on disk. Fixtures with known contents have their own expectations on top,
 * while the generated and mutated messages rely mainly on those general checks.
 */
#include "mapi_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>

namespace {

const std::filesystem::path kFixtures = std::filesystem::path(OSTRELLE_SOURCE_DIR) / "tests/fixtures/malformed";

std::string fileName(const MapiFileDesc& file) { return textOf(file.lpszFileName); }

}  // namespace

class MalformedTest : public SimpleMapiTest {
protected:
    // Delivers bytes to alice, reads the message whole and checks what holds for any
    // input: it reads, every attachment file lies directly in the session's private
    // folder, distinct and of mode 0600, and the envelope alone reads too.
    MessagePtr readDelivered(const std::string& bytes) {
        std::string id = deliver("alice", bytes);
        // The session is opened at the first delivery and kept, so later messages arrive while it
        // is running and must be readable by identifier all the same.
        if (alice_ == 0) alice_ = logon("alice");
        MessagePtr message = read(alice_, id);
        if (message) checkAttachmentFiles(*message);
        read(alice_, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        return message;
    }

    // The expectations apply to the files on disk and not to the names the mail gave. As a fatal
    // assertion returns from this function only, the caller still goes on to its envelope read.
    static void checkAttachmentFiles(const MapiMessage& message) {
        std::set<std::string> paths;
        for (ULONG i = 0; i < message.nFileCount; ++i) {
            const MapiFileDesc& file = message.lpFiles[i];
            SCOPED_TRACE(fileName(file));
            ASSERT_NE(file.lpszPathName, nullptr);
            std::filesystem::path path(file.lpszPathName);
            const char* tmpdir = std::getenv("TMPDIR");
            // The parent's parent is the temporary directory: TMPDIR counts only if it is an
            // absolute path, and otherwise, also when it is unset or empty, /tmp is expected.
            EXPECT_EQ(path.parent_path().parent_path(), tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp");
            EXPECT_EQ(path.parent_path().filename().string().rfind("ostrelle-mapi-", 0), 0u);
            std::string name = path.filename().string();
            EXPECT_EQ(name.find(".."), std::string::npos);
            EXPECT_NE(name.front(), '.');
            // Plain char may be signed, so without the cast a UTF-8 byte such as 0xC3 would turn
            // negative and fail as if it were a control character.
            for (char c : name) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
            struct stat status {};
            // lstat does not follow a symbolic link, so a link in place of the file fails the
            // S_ISREG check below.
            ASSERT_EQ(::lstat(file.lpszPathName, &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_mode & 0777, 0600u);
            // insert() reports false for a path already in the set, which would mean that two
            // attachments share one file.
            EXPECT_TRUE(paths.insert(path.string()).second);
        }
    }

    LHANDLE alice_ = 0;
};

TEST_F(MalformedTest, FixturesReadWithWhatTheyHold) {
    using Check = std::function<void(const MapiMessage&)>;
    struct Row {
        const char* fixture;
        Check check;
    } rows[] = {
        {"attachment-name-traversal.eml",
         [](const MapiMessage& m) {
             ASSERT_EQ(m.nFileCount, 7u);
             const char* given[] = {"../../x", "/etc/passwd", "..\\..\\windows.ini", "..", ".", "..hidden", "tab\there"};
             const char* stored[] = {"x", "passwd", "windows.ini", "attachment", "attachment (1)", "_.hidden",
                                     "tab_here"};
             for (ULONG i = 0; i < m.nFileCount; ++i) {
                 EXPECT_STREQ(m.lpFiles[i].lpszFileName, given[i]);
                 EXPECT_EQ(std::filesystem::path(m.lpFiles[i].lpszPathName).filename(), stored[i]);
                 EXPECT_EQ(fileBytes(m.lpFiles[i].lpszPathName), "payload\n");
             }
             EXPECT_STREQ(m.lpszNoteText, "see attachments");
         }},
        {"same-attachment-names.eml",
         [](const MapiMessage& m) {
             ASSERT_EQ(m.nFileCount, 3u);
             // A repeated name gets its number before the extension, so the file type stays
             // recognisable, and the contents must stay with their own file.
             const char* stored[] = {"report.pdf", "report (1).pdf", "report (2).pdf"};
             const char* data[] = {"one", "two", "three"};
             for (ULONG i = 0; i < 3; ++i) {
                 EXPECT_EQ(std::filesystem::path(m.lpFiles[i].lpszPathName).filename(), stored[i]);
                 EXPECT_EQ(fileBytes(m.lpFiles[i].lpszPathName), data[i]);
             }
         }},
        {"missing-date.eml",
         [](const MapiMessage& m) {
             EXPECT_STREQ(m.lpszSubject, "no date");
             ASSERT_NE(m.lpszDateReceived, nullptr);
             // With no Date header there is still a date received, in the form "2023/11/14 22:13":
             // 10 characters, a space and 5 more make 16.
             EXPECT_EQ(std::strlen(m.lpszDateReceived), 16u);
         }},
        {"missing-from.eml",
         [](const MapiMessage& m) {
             // The originator record exists even without a From header; its fields are null, so
             // callers have to test the fields and not just the record.
             ASSERT_NE(m.lpOriginator, nullptr);
             EXPECT_EQ(m.lpOriginator->lpszName, nullptr);
             EXPECT_EQ(m.lpOriginator->lpszAddress, nullptr);
             EXPECT_STREQ(m.lpszSubject, "no sender");
             EXPECT_STREQ(m.lpszNoteText, "body\n");
         }},
        {"binary-bytes.eml",
         [](const MapiMessage& m) {
             ASSERT_NE(m.lpszNoteText, nullptr);
             // A std::string made from a char pointer ends at the first NUL, so finding both words
             // shows that no zero byte cuts the text off before them.
             EXPECT_NE(std::string(m.lpszNoteText).find("zero"), std::string::npos);
             EXPECT_NE(std::string(m.lpszNoteText).find("bytes"), std::string::npos);
             ASSERT_NE(m.lpOriginator, nullptr);
             EXPECT_STREQ(m.lpOriginator->lpszAddress, "sender@example.com");
         }},
        {"truncated-multipart.eml",
         [](const MapiMessage& m) {
             EXPECT_STREQ(m.lpszNoteText, "first part");
             ASSERT_EQ(m.nFileCount, 1u);
             EXPECT_STREQ(m.lpFiles[0].lpszFileName, "cut.bin");
             // The length is given because the data starts with a NUL. The escapes are octal, \10
             // to \13 being 8 to 11, so the 12 bytes count from 0 to 11.
             EXPECT_EQ(fileBytes(m.lpFiles[0].lpszPathName), std::string("\0\1\2\3\4\5\6\7\10\11\12\13", 12));
         }},
        {"bad-base64.eml",
         [](const MapiMessage& m) {
             ASSERT_EQ(m.nFileCount, 1u);
             EXPECT_STREQ(m.lpFiles[0].lpszFileName, "bad.bin");
         }},
        {"unknown-charset.eml", [](const MapiMessage& m) { EXPECT_STREQ(m.lpszNoteText, "plain text\n"); }},
        {"latin1-body.eml",
         [](const MapiMessage& m) {
             // C3 A9 is é in UTF-8, so Latin-1 mail must be converted in the subject as well as in
             // the body.
             EXPECT_STREQ(m.lpszSubject, "caf\xC3\xA9");
             EXPECT_STREQ(m.lpszNoteText, "caf\xC3\xA9\n");
         }},
        {"broken-encoded-words.eml",
         [](const MapiMessage& m) {
             ASSERT_NE(m.lpOriginator, nullptr);
             EXPECT_STREQ(m.lpOriginator->lpszAddress, "sender@example.com");
             EXPECT_NE(m.lpszSubject, nullptr);
         }},
        {"empty.eml",
         [](const MapiMessage& m) {
             // A missing subject is null, while an empty body is an empty string.
             EXPECT_EQ(m.lpszSubject, nullptr);
             ASSERT_NE(m.lpOriginator, nullptr);
             EXPECT_EQ(m.lpOriginator->lpszAddress, nullptr);
             EXPECT_STREQ(m.lpszNoteText, "");
             EXPECT_EQ(m.nRecipCount, 0u);
             EXPECT_EQ(m.nFileCount, 0u);
         }},
        {"no-body-separator.eml", [](const MapiMessage& m) { EXPECT_STREQ(m.lpszSubject, "only a header"); }},
        {"nested-message.eml",
         [](const MapiMessage& m) {
             EXPECT_STREQ(m.lpszNoteText, "forwarded below");
             ASSERT_EQ(m.nFileCount, 1u);
             EXPECT_STREQ(m.lpFiles[0].lpszFileName, "inner.eml");
             EXPECT_NE(fileBytes(m.lpFiles[0].lpszPathName).find("inner body"), std::string::npos);
         }},
        {"no-content-type-boundary.eml", [](const MapiMessage& m) { EXPECT_EQ(m.nFileCount, 0u); }},
        {"bare-cr-line-ends.eml", [](const MapiMessage&) {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        MessagePtr message = readDelivered(fileBytes(kFixtures / row.fixture));
        ASSERT_TRUE(message);
        // A fatal assertion inside a check returns from that lambda only, so the remaining
        // fixtures still run.
        row.check(*message);
    }
}

TEST_F(MalformedTest, HugeHeaderLine) {
    // 4 << 20 makes a subject of 4,194,304 characters on one line; the body after it must still be
    // found.
    std::string subject(4 << 20, 'S');
    MessagePtr message = readDelivered("From: sender@example.com\nSubject: " + subject + "\n\nbody\n");
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->lpszNoteText, "body\n");
}

TEST_F(MalformedTest, DeepNesting) {
    std::string message = "From: sender@example.com\nSubject: deep\nMIME-Version: 1.0\n";
    const int depth = 2000;
    // Each level's part begins with the header of the next multipart, so the 2000 levels lie
    // inside one another. A parser that recurses once per level has to survive this depth.
    for (int level = 0; level < depth; ++level)
        message += "Content-Type: multipart/mixed; boundary=\"b" + std::to_string(level) + "\"\n\n--b" +
                   std::to_string(level) + "\n";
    message += "Content-Type: text/plain\n\ninnermost\n";
    // The boundaries close from the inside out, b1999 first and b0 last.
    for (int level = depth - 1; level >= 0; --level) message += "--b" + std::to_string(level) + "--\n";
    EXPECT_TRUE(readDelivered(message));
}

TEST_F(MalformedTest, AttachmentFilesGoWithTheSession) {
    MessagePtr message = readDelivered(fileBytes(kFixtures / "same-attachment-names.eml"));
    ASSERT_TRUE(message && message->nFileCount == 3);
    std::filesystem::path folder = std::filesystem::path(message->lpFiles[0].lpszPathName).parent_path();
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // The folder's path was copied above, so the message can be released before the logoff that
    // has to remove the folder with its files.
    message.reset();
    logoff(alice_);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(MalformedTest, SuppressedAttachmentsWriteNoFile) {
    std::string id = deliver("alice", fileBytes(kFixtures / "same-attachment-names.eml"));
    MessagePtr message = read(logon("alice"), id, MAPI_SUPPRESS_ATTACH | MAPI_PEEK);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->nFileCount, 0u);
    EXPECT_EQ(message->lpFiles, nullptr);
}

TEST_F(MalformedTest, MutatedFixturesNeverCrash) {
    std::vector<std::string> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) seeds.push_back(fileBytes(entry.path()));
    ASSERT_FALSE(seeds.empty());
    // The zero byte is built with a count, since a string made from the literal "\0" would stop at
    // it and be empty.
    const std::string pieces[] = {"\n", "\n\n", "\r\n", "--b1\n", "--b1--\n", "=?utf-8?B?", "=?iso-8859-1?q?=FF",
                                  "Content-Type: multipart/mixed; boundary=b1\n", "filename=\"../../x\"",
                                  "Content-Transfer-Encoding: base64\n", std::string(1, '\0'), "\xff\xfe", "=\n",
                                  "From: <@>,,;:\n"};
    // The seed is fixed, so mt19937 gives the same sequence of numbers on each run.
    std::mt19937 random(20261222);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        std::string bytes = seeds[static_cast<size_t>(round) % seeds.size()];
        for (unsigned edit = 0, edits = 1 + random() % 6; edit < edits; ++edit) {
            // An earlier cut can leave nothing, and a remainder by size 0 would be undefined, so
            // the position is then 0. That is still valid for insert, resize and substr, but not
            // for overwriting a byte, which case 0 guards against.
            size_t at = bytes.empty() ? 0 : random() % bytes.size();
            switch (random() % 4) {
                case 0:
                    if (!bytes.empty()) bytes[at] = static_cast<char>(random());
                    break;
                case 1:
                    bytes.insert(at, pieces[random() % std::size(pieces)]);
                    break;
                case 2:
                    bytes.resize(at);
                    break;
                default:
                    // Repeats up to 199 bytes in place, which can double headers or boundaries.
                    // substr() makes its own copy, so the insertion does not read from the string
                    // it is changing.
                    bytes.insert(at, bytes.substr(at, random() % 200));
                    break;
            }
        }
        EXPECT_TRUE(readDelivered(bytes));
    }
}
