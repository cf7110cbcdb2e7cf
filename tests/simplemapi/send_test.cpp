/*
 * Sends letters through MAPISendMail and judges them by the result code, by the files in the
 * recipients' maildirs and by what a recipient's session reads back. The raw files are searched
 * where reading back could hide something, such as a Bcc or an injected header line. A refused
 * letter must leave the file counts at zero, also for those recipients that were valid. The table
 * tests share one session of alice among their rows, so mail piles up in bob's maildir unless a
 * row deletes it.
 */
#include "mapi_fixture.h"

#include <sys/stat.h>

#include <filesystem>

using SendTest = SimpleMapiTest;

namespace {

// 40 rounds of 256 make 10240 bytes in which each byte value occurs, zero, CR and LF included, so
// a transfer that treats the attachment as text shows up.
std::string allBytes() {
    std::string bytes;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Gives the first file found, looking in new before cur, and an empty string if there is none.
// Directory order is unspecified, so it suits only a maildir with a single message.
std::string messageFileText(const std::filesystem::path& maildir) {
    for (const char* folder : {"new", "cur"})
        for (const auto& entry : std::filesystem::directory_iterator(maildir / folder)) return fileBytes(entry.path());
    return {};
}

}  // namespace

TEST_F(SendTest, RoundTripKeepsTextsRecipientsAndAttachments) {
    std::string binary = allBytes();
    Letter letter;
    letter.subject = "Quarterly figures \xE2\x80\x93 r\xC3\xA9sum\xC3\xA9";
    letter.note = "Dear Bob,\nthe figures are attached.\n\xC3\x85sa\n";
    letter.recipients = {{MAPI_TO, nullptr, "bob"}, {MAPI_CC, nullptr, "SMTP:carol@ostrelle.local"}};
    // Without a shown name the attachment is called after the last part of its path, here
    // "figures.bin".
    letter.files = {{writeFile("figures.bin", binary).string(), nullptr},
                    {writeFile("empty.txt", "").string(), "empty.txt"},
                    {writeFile("plain.txt", "text").string(), "\xC3\xBC" "bersicht \xE6\x97\xA5\xE6\x9C\xAC.txt"}};
    LHANDLE alice = logon("alice");
    ASSERT_EQ(letter.send(alice), SUCCESS_SUCCESS);

    MessagePtr message = readOnly(logon("bob"));
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->lpszSubject, letter.subject);
    EXPECT_STREQ(message->lpszNoteText, letter.note);
    ASSERT_NE(message->lpOriginator, nullptr);
    EXPECT_STREQ(message->lpOriginator->lpszName, "Alice Archer");
    EXPECT_STREQ(message->lpOriginator->lpszAddress, "alice@ostrelle.local");
    ASSERT_EQ(message->nRecipCount, 2u);
    EXPECT_EQ(message->lpRecips[0].ulRecipClass, MAPI_TO);
    // The letter gave only the login, so the name and the full address were filled in from the
    // post office.
    EXPECT_STREQ(message->lpRecips[0].lpszName, "Bob Baker");
    EXPECT_STREQ(message->lpRecips[0].lpszAddress, "bob@ostrelle.local");
    EXPECT_EQ(message->lpRecips[1].ulRecipClass, MAPI_CC);
    EXPECT_STREQ(message->lpRecips[1].lpszAddress, "carol@ostrelle.local");
    // Compares the whole flag word: unread, as read() only peeks, and no other flag set.
    EXPECT_EQ(message->flFlags, MAPI_UNREAD);

    ASSERT_EQ(message->nFileCount, 3u);
    const char* names[] = {"figures.bin", "empty.txt", "\xC3\xBC" "bersicht \xE6\x97\xA5\xE6\x9C\xAC.txt"};
    std::string expectedContents[] = {binary, "", "text"};
    for (ULONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const MapiFileDesc& file = message->lpFiles[i];
        EXPECT_STREQ(file.lpszFileName, names[i]);
        ASSERT_NE(file.lpszPathName, nullptr);
        EXPECT_EQ(fileBytes(file.lpszPathName), expectedContents[i]);
        struct stat status {};
        ASSERT_EQ(::stat(file.lpszPathName, &status), 0);
        // An attachment written out for the reader may be opened by its owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // The file on disk bears the shown name too, including the one outside ASCII.
        EXPECT_EQ(std::filesystem::path(file.lpszPathName).filename().string(), names[i]);
    }
}

// Each place costs the note one character, whatever it is, and places count in the note as it was
// sent. For "a b c" with 1 and 3 both spaces go; counting again after the first removal would take
// the "c" instead. Two files at place 1 of "a  b" take one space between them. "Hi " has no
// character at 3 or 100, so it stays whole.
TEST_F(SendTest, AttachmentsTakeTheCharacterAtTheirPlaces) {
    constexpr ULONG none = ~ULONG{0};
    struct Row {
        const char* name;
        const char* note;
        std::vector<ULONG> positions;
        const char* body;
    } rows[] = {
        {"one file after the text", "Hello\n ", {6}, "Hello\n"},
        {"a file between paragraphs", "One\n Two\n", {4}, "One\nTwo\n"},
        {"two files", "a b c", {1, 3}, "abc"},
        {"any character is taken", "x|y", {1}, "xy"},
        {"the first character", " text", {0}, "text"},
        {"two files at one place", "a  b", {1, 1}, "a b"},
        {"not placed", "Hello ", {none}, "Hello "},
        {"past the end", "Hi ", {3, 100}, "Hi "},
        {"nothing but the place", " ", {0}, ""},
    };
    std::string path = writeFile("a.txt", "data").string();
    LHANDLE alice = logon("alice");
    LHANDLE bob = logon("bob");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Letter letter{"placed", row.note, {{MAPI_TO, nullptr, "bob"}}, {}};
        for (ULONG position : row.positions) letter.files.push_back({path, "a.txt", position});
        ASSERT_EQ(letter.send(alice), SUCCESS_SUCCESS);
        std::vector<std::string> ids = inbox(bob);
        ASSERT_EQ(ids.size(), 1u);
        MessagePtr message = read(bob, ids.front());
        ASSERT_TRUE(message);
        // textOf() tells null from empty, so the last row demands a note that is there but has no
        // characters.
        EXPECT_EQ(textOf(message->lpszNoteText), row.body);
        EXPECT_EQ(message->nFileCount, row.positions.size());
        // Empties the inbox again, since the next row expects to find exactly one message.
        EXPECT_EQ(MAPIDeleteMail(bob, 0, ids.front().c_str(), 0, 0), SUCCESS_SUCCESS);
    }
}

TEST_F(SendTest, BccIsDeliveredButNeverShown) {
    Letter letter{"secret plans", "see you", {{MAPI_TO, nullptr, "bob"}, {MAPI_BCC, nullptr, "carol"}}, {}};
    ASSERT_EQ(letter.send(logon("alice")), SUCCESS_SUCCESS);
    for (const char* login : {"bob", "carol"}) {
        SCOPED_TRACE(login);
        std::string text = messageFileText(maildir(login));
        // Also proves that there is a message at all: with an empty text the two searches below
        // would pass without showing anything.
        EXPECT_NE(text.find("bob@ostrelle.local"), std::string::npos);
        // Holds for carol's own copy as well, which mustn't name her anywhere.
        EXPECT_EQ(text.find("carol"), std::string::npos);
        EXPECT_EQ(text.find("Bcc"), std::string::npos);
    }
}

// An address decides even if a name is given with it, and an empty address counts as none. Case
// matters in neither part of an address nor in a name.
TEST_F(SendTest, ResolvesRecipientsByAddressNameOrLogin) {
    struct Row {
        const char* name;
        Recipient recipient;
    } rows[] = {
        {"login", {MAPI_TO, nullptr, "bob"}},
        {"login in other case", {MAPI_TO, nullptr, "BoB"}},
        {"login@domain", {MAPI_TO, nullptr, "bob@ostrelle.local"}},
        {"login@domain in other case", {MAPI_TO, nullptr, "Bob@OSTRELLE.Local"}},
        {"SMTP: login", {MAPI_TO, nullptr, "SMTP:bob"}},
        {"smtp: login@domain", {MAPI_TO, nullptr, "smtp:bob@ostrelle.local"}},
        {"address wins over name", {MAPI_TO, "Alice Archer", "bob"}},
        {"display name", {MAPI_TO, "bob baker", nullptr}},
        {"login as name", {MAPI_TO, "BOB", nullptr}},
        {"login as name, empty address", {MAPI_TO, "bob", ""}},
    };
    LHANDLE alice = logon("alice");
    size_t delivered = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Letter letter{"hello", "hi", {row.recipient}, {}};
        ASSERT_EQ(letter.send(alice), SUCCESS_SUCCESS);
        // Nothing is deleted between rows, so each must add exactly one file; a second copy would
        // fail as well as a missing one.
        EXPECT_EQ(messageFiles("bob"), ++delivered);
    }
}

TEST_F(SendTest, UnknownRecipientDeliversNothingToAnyone) {
    Recipient known{MAPI_TO, nullptr, "bob"};
    struct Row {
        const char* name;
        Recipient unknown;
    } rows[] = {
        {"unknown login", {MAPI_TO, nullptr, "mallory"}},
        {"other domain", {MAPI_TO, nullptr, "bob@example.com"}},
        {"unknown name", {MAPI_TO, "Nobody Known", nullptr}},
        {"neither name nor address", {MAPI_CC, nullptr, nullptr}},
        {"login with a path", {MAPI_TO, nullptr, "../bob"}},
    };
    LHANDLE alice = logon("alice");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The known recipient comes first, so delivering one by one would have reached bob before
        // the bad entry was met. All recipients have to be resolved before the first delivery.
        Letter letter{"hello", "hi", {known, row.unknown}, {}};
        EXPECT_EQ(letter.send(alice), MAPI_E_UNKNOWN_RECIPIENT);
        EXPECT_EQ(messageFiles("bob"), 0u);
    }
}

TEST_F(SendTest, AmbiguousDisplayNameIsRefused) {
    // Two accounts now share one display name, so the name alone no longer says who is meant.
    addUser("bob2", "Bob Baker");
    Letter letter{"hello", "hi", {{MAPI_TO, "Bob Baker", nullptr}}, {}};
    EXPECT_EQ(letter.send(logon("alice")), MAPI_E_UNKNOWN_RECIPIENT);
    // The counts are unsigned, so the sum is 0 only if both are.
    EXPECT_EQ(messageFiles("bob") + messageFiles("bob2"), 0u);
}

// Apart from the letter without recipients, each row has a single flaw and bob as its one
// addressee, so his maildir shows whether anything went out despite the error.
TEST_F(SendTest, RefusalsDeliverNothing) {
    LHANDLE alice = logon("alice");
    struct Row {
        const char* name;
        Letter letter;
        ULONG result;
    } rows[] = {
        {"no recipients", {"hello", "hi", {}, {}}, MAPI_E_UNKNOWN_RECIPIENT},
        {"missing attachment", {"hello", "hi", {{MAPI_TO, nullptr, "bob"}}, {{"/nonexistent/file.txt", nullptr}}},
         MAPI_E_ATTACHMENT_NOT_FOUND},
        {"attachment is a folder", {"hello", "hi", {{MAPI_TO, nullptr, "bob"}}, {{"/tmp", nullptr}}},
         MAPI_E_ATTACHMENT_OPEN_FAILURE},
        {"originator as recipient class", {"hello", "hi", {{MAPI_ORIG, nullptr, "bob"}}, {}}, MAPI_E_BAD_RECIPTYPE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.letter.send(alice), row.result);
        EXPECT_EQ(messageFiles("bob"), 0u);
    }
    EXPECT_EQ(MAPISendMail(alice, 0, nullptr, 0, 0), MAPI_E_FAILURE);
    Letter good{"hello", "hi", {{MAPI_TO, nullptr, "bob"}}, {}};
    // The letter itself could be sent, which leaves the session handle as the only reason for the
    // refusal.
    EXPECT_EQ(good.send(0x7FFFFFFF), MAPI_E_INVALID_SESSION);
}

TEST_F(SendTest, LineBreaksNeverStartAHeader) {
    // Uses both CRLF and a bare line feed, as either could start a new line in the file. The
    // attachment's name below tries the same.
    const char* injected = "hello\r\nBcc: mallory@example.com\nX-Injected: yes";
    Letter letter{injected, "body", {{MAPI_TO, nullptr, "bob"}},
                  {{writeFile("a.txt", "data").string(), "a.txt\r\nX-Injected: yes"}}};
    ASSERT_EQ(letter.send(logon("alice")), SUCCESS_SUCCESS);
    std::string text = messageFileText(maildir("bob"));
    // The words may survive inside another header's value; only at the start of a line would they
    // be a header, hence the line feed in the search.
    EXPECT_EQ(text.find("\nX-Injected"), std::string::npos);
    EXPECT_EQ(text.find("\nBcc"), std::string::npos);
    MessagePtr message = readOnly(logon("bob"));
    ASSERT_TRUE(message);
    EXPECT_EQ(std::string(message->lpszSubject).find('\n'), std::string::npos);
    // The injected Bcc hasn't become a recipient either.
    EXPECT_EQ(message->nRecipCount, 1u);
}

// A null subject or note has to come back as null, not as an empty text, while the attachment
// still arrives.
TEST_F(SendTest, MessageWithoutNoteTextReadsBackWithoutOne) {
    Letter letter{nullptr, nullptr, {{MAPI_TO, nullptr, "bob"}}, {{writeFile("a.txt", "data").string(), nullptr}}};
    ASSERT_EQ(letter.send(logon("alice")), SUCCESS_SUCCESS);
    MessagePtr message = readOnly(logon("bob"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->lpszSubject, nullptr);
    EXPECT_EQ(message->lpszNoteText, nullptr);
    EXPECT_EQ(message->nFileCount, 1u);
}

// The login and the display name resolve to the same account, so its copies are merged although
// the recipient classes differ.
TEST_F(SendTest, SameRecipientTwiceGetsOneCopy) {
    Letter letter{"hi", "x", {{MAPI_TO, nullptr, "bob"}, {MAPI_CC, "Bob Baker", nullptr}}, {}};
    ASSERT_EQ(letter.send(logon("alice")), SUCCESS_SUCCESS);
    EXPECT_EQ(messageFiles("bob"), 1u);
}

// The message and its decoded attachments are written in large blocks: an attachment of
// several blocks and a piece comes back byte for byte, and so does the message's own text.
TEST_F(SendTest, AnAttachmentOfSeveralWriteBlocksComesBackWhole) {
    std::string large;
    uint32_t state = 7;
    // 5 << 19 is 2621440 bytes; the 7 more leave a piece at the end that fills no block.
    for (size_t i = 0; i < (size_t{5} << 19) + 7; ++i) {
        // The product wraps modulo 2^32, as unsigned arithmetic does. The top byte is used because
        // the low bits of such a generator repeat after a few steps, and the fixed start value
        // gives the same file on each run.
        state = state * 1103515245u + 12345u;
        large += static_cast<char>(state >> 24);
    }
    Letter letter{"large", "see attached", {{MAPI_TO, nullptr, "bob"}}, {{writeFile("large.bin", large).string(), nullptr}}};
    ASSERT_EQ(letter.send(logon("alice")), SUCCESS_SUCCESS);
    const std::string stored = messageFileText(maildir("bob"));
    EXPECT_NE(stored.find("see attached"), std::string::npos);
    // These are the last bytes to be written, so they are missing if the final, partly filled
    // block is lost.
    EXPECT_EQ(stored.substr(stored.size() - 3), "--\n") << "the message ends with its closing boundary";
    MessagePtr message = readOnly(logon("bob"));
    ASSERT_TRUE(message);
    ASSERT_EQ(message->nFileCount, 1u);
    EXPECT_EQ(fileBytes(message->lpFiles[0].lpszPathName), large);
}
