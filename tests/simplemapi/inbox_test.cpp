// The inbox through Simple MAPI, the same cases for each store: bob's Maildir, and robin's
// INBOX on the test's own Dovecot server.
#include "imap_mailbox.h"
#include "mapi_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// The fixture path starts from OSTRELLE_SOURCE_DIR, which the build has to define for this file to
// compile.
const std::filesystem::path kFixtures = std::filesystem::path(OSTRELLE_SOURCE_DIR) / "tests/fixtures/malformed";

}  // namespace

// Names the store behind a run; each TEST_P below runs once for each value.
enum class StoreKind { Maildir, Imap };

// Runs each case against one store that already holds the same five messages. Cases work through
// the Simple MAPI calls on bob_, and put() hides how a message gets in, so a new case needs no
// branch on the store unless it touches message files.
class InboxTest : public SimpleMapiTest, public ::testing::WithParamInterface<StoreKind> {
protected:
    void SetUp() override {
        SimpleMapiTest::SetUp();
        if (GetParam() == StoreKind::Imap) {
            // robin's mailbox exists only in the Imap runs. In the Maildir runs imap_ stays null,
            // and put() and the logon below take that null as the sign for the Maildir.
            imap_ = std::make_unique<ImapMailbox>(postOffice(), "robin");
            // A fatal assertion returns from SetUp at once, so neither the deliveries nor the
            // logon are tried on a server that is not ready, and GoogleTest leaves out the test
            // body as well.
            ASSERT_TRUE(imap_->ready()) << imap_->why();
        }
        // The numbers run from 1 while the cases count walked[] from 0, so walked[0] is "message
        // 1" and walked[4] is "message 5". The sender has a display name and the recipient has
        // none, which the envelope case relies on.
        for (int i = 1; i <= 5; ++i)
            put("From: Alice <alice@ostrelle.local>\nTo: bob@ostrelle.local\nSubject: message " + std::to_string(i) +
                "\n\nbody " + std::to_string(i) + "\n");
        // The logon follows the deliveries, so the five messages are there before the session
        // starts. In the Imap runs bob_ is robin's session.
        bob_ = imap_ ? logon("robin", ImapMailbox::password) : logon("bob");
    }

    // Puts a message into the store under test, as a delivery from outside would.
    void put(const std::string& message) {
        if (imap_) imap_->put(message);
        else deliver("bob", message);
    }

    // Peeks, so that asking for a subject leaves the message unread. A failed read gives an empty
    // string, which equals none of the subjects the cases expect.
    std::string subjectOf(const std::string& id) {
        MessagePtr message = read(bob_, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        return message ? textOf(message->lpszSubject) : "";
    }

    // Peeks as well, or the question itself would mark the message read. False can also mean that
    // the read failed, so a case that expects false has to make sure by other means that the
    // message is there.
    bool unread(const std::string& id) {
        MessagePtr message = read(bob_, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        return message && (message->flFlags & MAPI_UNREAD) != 0;
    }

    std::unique_ptr<ImapMailbox> imap_;
    LHANDLE bob_ = 0;
};

// The last argument names the runs, so a case shows up as
// Stores/InboxTest.WalksInDeliveryOrder/Imap instead of ending in an index.
INSTANTIATE_TEST_SUITE_P(Stores, InboxTest, ::testing::Values(StoreKind::Maildir, StoreKind::Imap),
                         [](const ::testing::TestParamInfo<StoreKind>& info) {
                             return info.param == StoreKind::Imap ? "Imap" : "Maildir";
                         });

TEST_P(InboxTest, WalksInDeliveryOrder) {
    std::vector<std::string> walked = inbox(bob_);
    ASSERT_EQ(walked.size(), 5u);
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(i);
        // Later cases copy identifiers into char[65] buffers; 63 characters and the closing NUL
        // take 64 bytes, so they fit.
        EXPECT_LE(walked[i].size(), 63u);
        EXPECT_EQ(subjectOf(walked[i]), "message " + std::to_string(i + 1));
    }
}

// A null seed and an empty one both start at the first message, a seed from the middle gives the
// one after it, and the last identifier ends the walk. Seed and result are separate buffers here,
// while later cases pass one buffer for both.
TEST_P(InboxTest, SeedsNullEmptyAndSeparateBuffers) {
    std::vector<std::string> walked = inbox(bob_);
    char out[65];
    ASSERT_EQ(MAPIFindNext(bob_, 0, nullptr, nullptr, 0, 0, out), SUCCESS_SUCCESS);
    EXPECT_EQ(out, walked[0]);
    ASSERT_EQ(MAPIFindNext(bob_, 0, nullptr, "", 0, 0, out), SUCCESS_SUCCESS);
    EXPECT_EQ(out, walked[0]);
    ASSERT_EQ(MAPIFindNext(bob_, 0, nullptr, walked[2].c_str(), 0, 0, out), SUCCESS_SUCCESS);
    EXPECT_EQ(out, walked[3]);
    EXPECT_EQ(MAPIFindNext(bob_, 0, nullptr, walked[4].c_str(), 0, 0, out), MAPI_E_NO_MESSAGES);
}

// A client may delete the message it stands on and walk on from its identifier. The seed walked[1]
// no longer names a message, yet the walk must go on with walked[2], neither starting over nor
// ending.
TEST_P(InboxTest, SeedOfADeletedMessageStillHasItsPlace) {
    std::vector<std::string> walked = inbox(bob_);
    ASSERT_EQ(MAPIDeleteMail(bob_, 0, walked[1].c_str(), 0, 0), SUCCESS_SUCCESS);
    char id[65];
    std::strcpy(id, walked[1].c_str());
    // One buffer is both seed and result, so the call has to be done with the seed before it
    // writes the new identifier over it.
    ASSERT_EQ(MAPIFindNext(bob_, 0, nullptr, id, 0, 0, id), SUCCESS_SUCCESS);
    EXPECT_EQ(id, walked[2]);
    EXPECT_EQ(inbox(bob_).size(), 4u);
}

TEST_P(InboxTest, UnreadOnlyPassesOverReadMessages) {
    std::vector<std::string> walked = inbox(bob_);
    // Only the side effect counts here: without MAPI_PEEK both reads mark their message read, once
    // whole and once with attachments suppressed. That leaves messages 2, 3 and 5 for the filtered
    // walk.
    read(bob_, walked[0], 0);
    read(bob_, walked[3], MAPI_SUPPRESS_ATTACH);
    EXPECT_EQ(inbox(bob_, MAPI_UNREAD_ONLY), (std::vector<std::string>{walked[1], walked[2], walked[4]}));
    char id[65];
    std::strcpy(id, walked[2].c_str());
    // From message 3 the next unread one is message 5, because message 4 was read above and has to
    // be passed over.
    ASSERT_EQ(MAPIFindNext(bob_, 0, nullptr, id, MAPI_UNREAD_ONLY, 0, id), SUCCESS_SUCCESS);
    EXPECT_EQ(id, walked[4]);
}

// Each row reads one message with its flags and then looks at its unread state. MAPI_PEEK alone
// decides the outcome: even an envelope read without it marks the message read.
TEST_P(InboxTest, PeekKeepsUnreadAndReadingWithoutPeekMarksRead) {
    std::vector<std::string> walked = inbox(bob_);
    struct Row {
        const char* name;
        FLAGS flags;
        bool unreadAfter;
    } rows[] = {
        {"envelope, peek", MAPI_ENVELOPE_ONLY | MAPI_PEEK, true},
        {"whole, peek", MAPI_PEEK, true},
        {"suppressed attachments, peek", MAPI_SUPPRESS_ATTACH | MAPI_PEEK, true},
        {"whole", 0, false},
        {"suppressed attachments", MAPI_SUPPRESS_ATTACH, false},
        {"envelope", MAPI_ENVELOPE_ONLY, false},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        // Six rows share five messages: row 5 takes 5 % 5 = 0, which row 0 only peeked at. Adding
        // rows shifts this pairing, and a row that expects unread must not land on a message that
        // an earlier row marked read.
        const std::string& id = walked[i % walked.size()];  // the last row wraps to a peeked one
        MessagePtr message = read(bob_, id, rows[i].flags);
        ASSERT_TRUE(message);
        EXPECT_EQ(unread(id), rows[i].unreadAfter);
    }
}

TEST_P(InboxTest, EnvelopeOnlyGivesHeaderWithoutBody) {
    std::vector<std::string> walked = inbox(bob_);
    // The same read is made twice and must give the same record, so values that come from a cache
    // have to match those parsed from the message.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "parsed" : "cached");
        MessagePtr message = read(bob_, walked[0], MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        ASSERT_TRUE(message);
        EXPECT_STREQ(message->lpszSubject, "message 1");
        EXPECT_EQ(message->lpszNoteText, nullptr);
        EXPECT_EQ(message->nFileCount, 0u);
        ASSERT_NE(message->lpOriginator, nullptr);
        EXPECT_STREQ(message->lpOriginator->lpszName, "Alice");
        EXPECT_STREQ(message->lpOriginator->lpszAddress, "alice@ostrelle.local");
        ASSERT_EQ(message->nRecipCount, 1u);
        // A recipient given as a bare address has a null name, not an empty one and not a copy of
        // the address.
        EXPECT_EQ(message->lpRecips[0].lpszName, nullptr);
        EXPECT_STREQ(message->lpRecips[0].lpszAddress, "bob@ostrelle.local");
        // The whole flag word is compared, so no other bit may be set. On the second pass this
        // also shows that the first peek left the message unread.
        EXPECT_EQ(message->flFlags, MAPI_UNREAD);
    }
    MessagePtr whole = read(bob_, walked[0]);
    ASSERT_TRUE(whole);
    EXPECT_STREQ(whole->lpszNoteText, "body 1\n");
}

// The envelope cache lives in the post office's cache folder; a message file replaced
// under the same name (as sed -i does) or rewritten in place is read anew, also by a
// later session that finds the cache on disk.
TEST_P(InboxTest, EnvelopesFollowMessageFilesReplacedOrRewritten) {
    if (imap_) GTEST_SKIP() << "message files of a Maildir";
    std::filesystem::path oldCache = maildir("bob") / "ostrelle-envelopes.db";
    writeFile("unused", "");
    // bob_ has been logged on since SetUp, so it is the second logon, on the next line, that is
    // expected to remove this file.
    std::filesystem::copy_file(root() / "unused", oldCache);
    LHANDLE session = logon("bob");
    EXPECT_FALSE(std::filesystem::exists(oldCache)) << "a cache left in the Maildir by an earlier version";
    std::vector<std::string> walked = inbox(session);
    ASSERT_EQ(subjectOf(walked[0]), "message 1");
    std::filesystem::path file = maildir("bob") / "new" / std::filesystem::path(walked[0]).filename();
    // The identifier need not be the file name, so the loop looks in new/ for the file whose name
    // yields this identifier. The path built above stands only if none matches.
    for (const auto& item : std::filesystem::directory_iterator(maildir("bob") / "new"))
        if (postoffice::messageIdentifier(item.path().filename().string(), {}) == walked[0]) file = item.path();
    writeFile("replacement", "From: Alice <alice@ostrelle.local>\nSubject: message ONE\n\nbody 1\n");
    // The new text is written outside the Maildir and renamed over the message, which puts another
    // file under the same name in one step. The identifier must stay valid and give the new
    // subject, so what was remembered of the old file may not answer for it.
    std::filesystem::rename(root() / "replacement", file);
    EXPECT_EQ(subjectOf(walked[0]), "message ONE");
    logoff(session);
    // Both sessions end before the new logon, so the new subject also has to hold for a session
    // that was not open when the file was replaced.
    logoff(bob_);
    bob_ = logon("bob");
    EXPECT_EQ(subjectOf(walked[0]), "message ONE");
    // This time the same file stays and only its contents change. The stream is a temporary that
    // closes at the end of the statement, so the bytes are written out before the next read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "Subject: rewritten\n\n";
    EXPECT_EQ(subjectOf(walked[0]), "rewritten");
    EXPECT_TRUE(std::filesystem::exists(postOfficeFolder() / "cache" / "bob.envelopes"));
}

// A message already deleted, an identifier that names nothing, a null one and one from another
// user's mailbox are all refused with MAPI_E_INVALID_MESSAGE. The final count of 4 shows that only
// the first call removed anything.
TEST_P(InboxTest, DeleteRemovesAndRefusesWhatIsNotThere) {
    std::vector<std::string> walked = inbox(bob_);
    EXPECT_EQ(MAPIDeleteMail(bob_, 0, walked[0].c_str(), 0, 0), SUCCESS_SUCCESS);
    EXPECT_EQ(MAPIDeleteMail(bob_, 0, walked[0].c_str(), 0, 0), MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(MAPIDeleteMail(bob_, 0, "no such message", 0, 0), MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(MAPIDeleteMail(bob_, 0, nullptr, 0, 0), MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(MAPIDeleteMail(logon("alice"), 0, walked[1].c_str(), 0, 0), MAPI_E_INVALID_MESSAGE);
    MapiMessage* message = nullptr;
    EXPECT_EQ(MAPIReadMail(bob_, 0, walked[0].c_str(), MAPI_PEEK, 0, &message), MAPI_E_INVALID_MESSAGE);
    // A failed read must leave the pointer null, so the caller has nothing to free.
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(inbox(bob_).size(), 4u);
}

// SetUp delivers nothing to alice, so an empty seed ends her walk at once.
TEST_P(InboxTest, EndOfAnEmptyInbox) {
    char id[65] = "";
    EXPECT_EQ(MAPIFindNext(logon("alice"), 0, nullptr, id, 0, 0, id), MAPI_E_NO_MESSAGES);
}

using MaildirInboxTest = SimpleMapiTest;

// The number that starts the file name, 1700000000 seconds, is 2023/11/14 22:13:20 in UTC, and the
// date received must come from it. The Date header says 1990, so that mixing up the two would
// show.
TEST_F(MaildirInboxTest, DateReceivedIsTheDeliveryTimeInLocalTime) {
    std::filesystem::path file = maildir("alice") / "new" / "1700000000.M1P2Q3.host";
    writeFile("plain.eml", "Subject: dated\nDate: Mon, 1 Jan 1990 00:00:00 +0000\n\nx\n");
    std::filesystem::rename(root() / "plain.eml", file);
    LHANDLE alice = logon("alice");
    std::vector<std::string> walked = inbox(alice);
    ASSERT_EQ(walked.size(), 1u);
    // POSIX zone offsets count hours west of Greenwich, so XYZ-3 is three hours ahead of UTC,
    // where 22:13 becomes 01:13 the next day, and XYZ+5 is five hours behind, at 17:13.
    struct Row {
        const char* tz;
        const char* expected;
    } rows[] = {{"UTC", "2023/11/14 22:13"}, {"XYZ-3", "2023/11/15 01:13"}, {"XYZ+5", "2023/11/14 17:13"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tz);
        // The zone changes within one session and for one message, so the local time has to be
        // worked out at each read and cannot be kept from an earlier one.
        setenv("TZ", row.tz, 1);
        MessagePtr message = read(alice, walked[0], MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        ASSERT_TRUE(message);
        EXPECT_STREQ(message->lpszDateReceived, row.expected);
    }
}

// The rows are in order of time and the checks pair walked[i] with rows[i], so the walk has to
// order these names by their number: as text, "1000000000" would come before "5".
TEST_F(MaildirInboxTest, DatesReceivedOfEveryCenturyAndDigit) {
    struct Row {
        const char* seconds;
        const char* expected;  // in UTC
    } rows[] = {{"5", "1970/01/01 00:00"},
                {"946684799", "1999/12/31 23:59"},
                {"1000000000", "2001/09/09 01:46"},
                {"4102444800", "2100/01/01 00:00"},
                {"99999999999", "5138/11/16 09:46"}};
    for (const Row& row : rows) {
        writeFile("plain.eml", "Subject: dated\n\nx\n");
        std::filesystem::rename(root() / "plain.eml", maildir("alice") / "new" / (std::string(row.seconds) + ".M1P2Q3.host"));
    }
    setenv("TZ", "UTC", 1);
    LHANDLE alice = logon("alice");
    std::vector<std::string> walked = inbox(alice);
    ASSERT_EQ(walked.size(), std::size(rows));
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(rows[i].seconds);
        MessagePtr message = read(alice, walked[i], MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        ASSERT_TRUE(message);
        EXPECT_STREQ(message->lpszDateReceived, rows[i].expected);
    }
}

// The records a watched walk's threads make ahead of it are each the caller's own: all kept
// until the walk is over, while the threads go on to thousands more, each still holds its
// own message, its date received in the time zone set when it was read (the zone changes
// halfway). The files are written straight into new/, as another Maildir tool would.
// A session's listing of a settled Maildir is kept when it ends, beside the envelope cache
// and never in the Maildir, where other tools would meet it; a later session lists the same.
TEST_F(MaildirInboxTest, ASessionKeepsItsListingBesideTheEnvelopeCache) {
    for (int i = 1; i <= 3; ++i) deliver("alice", "Subject: kept " + std::to_string(i) + "\n\nx\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a listing settles once the folders are a tick old
    LHANDLE first = logon("alice");
    std::vector<std::string> walked = inbox(first);
    logoff(first);
    EXPECT_TRUE(std::filesystem::exists(postOfficeFolder() / "cache" / "alice.envelopes.listing"));
    std::vector<std::string> inMaildir;
    for (const auto& item : std::filesystem::directory_iterator(maildir("alice"))) inMaildir.push_back(item.path().filename());
    // A directory_iterator gives entries in no particular order, so they are sorted before the
    // comparison.
    std::sort(inMaildir.begin(), inMaildir.end());
    EXPECT_EQ(inMaildir, (std::vector<std::string>{"cur", "new", "tmp"}));
    EXPECT_EQ(inbox(logon("alice")), walked);
}

TEST_F(MaildirInboxTest, RecordsMadeAheadOfAWatchedWalkStayTheirMessages) {
    // The total is built on the mailbox's own constant, so the walk stays above that size if the
    // constant changes.
    const size_t total = postoffice::Mailbox::listingWorthWatching + 3000;
    for (size_t number = 1; number <= total; ++number) {
        std::string n = std::to_string(number);
        // Adding 100000 keeps the number six digits wide, 7 becoming 100007, so the names sort
        // alike as text and by number. The files share one delivery second, so this part has to
        // settle the order that the checks below count on.
        std::string unique = std::to_string(100000 + number);
        std::ofstream(maildir("alice") / "new" / ("1700000000.M" + unique + "P1Q" + unique + ".tool"), std::ios::binary)
            << "From: Sender " << n << " <s" << n << "@example.org>\r\nTo: r" << n << "@example.org\r\n"
            << "Cc: Copy <c" << n << "@example.org>\r\nSubject: m" << n << "\r\n\r\nBody.\r\n";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a listing settles once the folders are a tick old
    setenv("TZ", "UTC", 1);
    LHANDLE alice = logon("alice");
    // Holding each record until the walk is over means that one whose memory was reused for a
    // later message would show the wrong number below.
    std::vector<MessagePtr> records;
    const size_t zoneChangesAfter = total / 2;
    char id[65] = "";
    while (MAPIFindNext(alice, 0, nullptr, id, 0, 0, id) == SUCCESS_SUCCESS) {
        // When the size reaches total / 2, message total / 2 + 1 has been found but not yet read.
        // It is thus the first one read in XYZ-3, which matches the <= in the date check below.
        if (records.size() == zoneChangesAfter) setenv("TZ", "XYZ-3", 1);
        records.push_back(read(alice, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK));
    }
    ASSERT_EQ(records.size(), total);
    for (size_t number = 1; number <= total; ++number) {
        SCOPED_TRACE(number);
        std::string n = std::to_string(number);
        const MapiMessage* record = records[number - 1].get();
        ASSERT_TRUE(record);
        EXPECT_STREQ(record->lpszSubject, ("m" + n).c_str());
        ASSERT_TRUE(record->lpOriginator);
        EXPECT_STREQ(record->lpOriginator->lpszName, ("Sender " + n).c_str());
        EXPECT_STREQ(record->lpOriginator->lpszAddress, ("s" + n + "@example.org").c_str());
        ASSERT_EQ(record->nRecipCount, 2u);
        EXPECT_EQ(record->lpRecips[0].ulRecipClass, ULONG{MAPI_TO});
        EXPECT_STREQ(record->lpRecips[0].lpszAddress, ("r" + n + "@example.org").c_str());
        EXPECT_EQ(record->lpRecips[1].ulRecipClass, ULONG{MAPI_CC});
        EXPECT_STREQ(record->lpRecips[1].lpszName, "Copy");
        EXPECT_STREQ(record->lpRecips[1].lpszAddress, ("c" + n + "@example.org").c_str());
        EXPECT_STREQ(record->lpszDateReceived, number <= zoneChangesAfter ? "2023/11/14 22:13" : "2023/11/15 01:13");
        EXPECT_EQ(record->flFlags, FLAGS{MAPI_UNREAD});
    }
}

TEST_P(InboxTest, FreeBufferTakesNullAndRefusesForeignBlocks) {
    EXPECT_EQ(MAPIFreeBuffer(nullptr), SUCCESS_SUCCESS);
    // This block lives on the test's stack, so the call must tell it from the blocks it handed out
    // and refuse it instead of freeing it.
    MapiMessage foreign{};
    EXPECT_EQ(MAPIFreeBuffer(&foreign), MAPI_E_FAILURE);
    MapiMessage* message = nullptr;
    // A plain pointer is used because the test frees the block itself, twice. The second call gets
    // an address that is no longer handed out and must fail.
    ASSERT_EQ(MAPIReadMail(bob_, 0, inbox(bob_)[0].c_str(), MAPI_PEEK, 0, &message), SUCCESS_SUCCESS);
    EXPECT_EQ(MAPIFreeBuffer(message), SUCCESS_SUCCESS);
    EXPECT_EQ(MAPIFreeBuffer(message), MAPI_E_FAILURE);
}

// Each message reads from the store under test exactly as the same file does from alice's
// Maildir: text, subject, and every attachment's name and bytes. (Not a file with NUL bytes:
// an IMAP server hands those out changed, as IMAP requires.)
TEST_P(InboxTest, AttachmentsAndMalformedMailReadAsFromAMaildir) {
    const char* fixtures[] = {"attachment-name-traversal.eml", "bad-base64.eml", "bare-cr-line-ends.eml",
                              "nested-message.eml", "latin1-body.eml", "empty.eml"};
    LHANDLE alice = logon("alice");
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        // Empties the inbox first, of SetUp's five messages on the first round and of the previous
        // fixture afterwards, so that walked[0] can only be the message put in next.
        for (const std::string& id : inbox(bob_)) EXPECT_EQ(MAPIDeleteMail(bob_, 0, id.c_str(), 0, 0), SUCCESS_SUCCESS);
        std::string bytes = fileBytes(kFixtures / fixture);
        put(bytes);
        // alice's Maildir is the reference in both runs. Her messages pile up from round to round,
        // so the new one is read by the identifier that deliver() returns.
        MessagePtr expected = read(alice, deliver("alice", bytes));
        std::vector<std::string> walked = inbox(bob_);
        ASSERT_EQ(walked.size(), 1u);
        MessagePtr message = read(bob_, walked[0]);
        ASSERT_TRUE(message && expected);
        EXPECT_EQ(textOf(message->lpszSubject), textOf(expected->lpszSubject));
        EXPECT_EQ(textOf(message->lpszNoteText), textOf(expected->lpszNoteText));
        ASSERT_EQ(message->nFileCount, expected->nFileCount);
        for (ULONG f = 0; f < message->nFileCount; ++f) {
            EXPECT_EQ(textOf(message->lpFiles[f].lpszFileName), textOf(expected->lpFiles[f].lpszFileName));
            // The two sessions store their attachments under different paths, so the contents of
            // the files are compared and not the paths.
            EXPECT_EQ(fileBytes(message->lpFiles[f].lpszPathName), fileBytes(expected->lpFiles[f].lpszPathName));
        }
        EXPECT_TRUE(read(bob_, walked[0], MAPI_ENVELOPE_ONLY | MAPI_PEEK));
    }
}
