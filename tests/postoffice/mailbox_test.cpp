/*
 * Puts Maildir mailboxes through delivery, listing, walking, flagging, opening and removal, on
 * real folders and with real processes. The fixture holds one long-lived mailbox, so a listing it
 * has already read can go stale; tests change the folders through it, through a second object,
 * with plain file operations or from a forked child, and then look again through the first. Forked
 * children leave with _exit, and the parent waits for them before it judges the folders. The
 * identifier tests need no mailbox: they fix the text form and its ordering, which is also the
 * order in which next() walks messages.
 */
#include "postoffice_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// The subject appears in the header and in the body, so messages with different subjects differ as
// whole files. The text begins with "From", which the test of opening a moved message reads back.
std::string message(const std::string& subject) {
    return "From: Sender <sender@example.org>\r\nSubject: " + subject + "\r\n\r\nBody of " + subject + "\r\n";
}

// Directory iteration has no defined order, hence the sort. A folder that does not exist makes the
// iterator throw rather than give an empty list, so an empty result means the folder is there and
// holds nothing.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error, so compare the result with an expected text that is not empty.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed on return, so the file is complete before a mailbox looks at it. It is
// written straight to its final name, without passing through tmp/, as a foreign tool might leave
// it.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The mailbox sits in an optional because the maildir's path is only known once SetUp has added
// the account. Calling box() before SetUp has run would dereference an empty optional.
class MailboxTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice");
        box_.emplace(maildir("alice"));
    }
    postoffice::Mailbox& box() { return *box_; }
    // Keeps the order of the listing and does not sort, so comparing the result with a list of
    // delivered identifiers checks the order as well as the content.
    std::vector<std::string> ids() {
        std::vector<std::string> all;
        for (const auto& entry : box().messages()) all.push_back(entry.id);
        return all;
    }
    // Drops cached listings by reading through a fresh object.
    postoffice::Mailbox freshBox() { return postoffice::Mailbox(maildir("alice")); }

private:
    std::optional<postoffice::Mailbox> box_;
};

TEST_F(MailboxTest, DeliveryPutsTheWholeMessageInNewAndLeavesTmpEmpty) {
    std::string id = deliver("alice", message("one"));
    EXPECT_TRUE(namesIn(maildir("alice") / "tmp").empty());
    ASSERT_EQ(namesIn(maildir("alice") / "new").size(), 1u);
    auto entry = box().find(id);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->inNew);
    EXPECT_TRUE(entry->unread());
    EXPECT_EQ(fileText(entry->path), message("one"));
    struct stat status {};
    ASSERT_EQ(stat(entry->path.c_str(), &status), 0);
    // Only the owner may read or write a delivered message, whatever the umask of the delivering
    // process would otherwise leave open.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// Covers two ways for a delivery to stop early. Leaving the inner scope runs the delivery's
// destructor, which must clear tmp/. The child ends without running destructors, so its file stays
// behind in tmp/, and the point is then that neither new/, cur/ nor the listing shows it.
TEST_F(MailboxTest, AnUnfinishedDeliveryNeverReachesNewOrCur) {
    {
        auto delivery = box().beginDelivery();
        delivery.write("Subject: half", 13);
    }  // abandoned: as if the writer failed half way
    EXPECT_TRUE(namesIn(maildir("alice") / "tmp").empty());
    const fs::path folder = maildir("alice");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // dies in the middle of writing, as in a crash
        postoffice::Mailbox mailbox(folder);
        auto delivery = mailbox.beginDelivery();
        delivery.write("Subject: cut off\r\n", 18);
        // _exit skips destructors and the test framework's own shutdown; a normal return here
        // would clean up the delivery and defeat the case.
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(namesIn(maildir("alice") / "tmp").size(), 1u);
    EXPECT_TRUE(namesIn(maildir("alice") / "new").empty());
    EXPECT_TRUE(namesIn(maildir("alice") / "cur").empty());
    EXPECT_TRUE(box().messages().empty());
}

TEST_F(MailboxTest, IdentifiersAreShortUniqueAndSortInDeliveryOrder) {
    std::vector<std::string> delivered;
    for (int i = 0; i < 20; ++i) delivered.push_back(deliver("alice", message("m" + std::to_string(i))));
    EXPECT_EQ(ids(), delivered);
    EXPECT_TRUE(std::is_sorted(delivered.begin(), delivered.end()));
    // Looking at neighbours is enough to prove uniqueness because the line before has established
    // that the list is sorted.
    EXPECT_EQ(std::adjacent_find(delivered.begin(), delivered.end()), delivered.end());
    for (const std::string& id : delivered) EXPECT_LE(id.size(), postoffice::maxMessageIdLength) << id;
}

TEST_F(MailboxTest, MarkingSeenMovesToCurAndKeepsTheIdentifier) {
    std::string first = deliver("alice", message("one"));
    std::string second = deliver("alice", message("two"));
    ASSERT_TRUE(box().markSeen(first));
    auto entry = box().find(first);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->inNew);
    EXPECT_FALSE(entry->unread());
    EXPECT_EQ(entry->flags, "S");
    EXPECT_EQ(fs::path(entry->path).parent_path().filename(), "cur");
    // baseName is the file name without its info part, so the name in cur/ is baseName followed by
    // ":2," and the flags.
    EXPECT_EQ(fs::path(entry->path).filename().string(), entry->baseName + ":2,S");
    EXPECT_EQ(fileText(entry->path), message("one"));
    EXPECT_EQ(freshBox().find(first)->path, entry->path);  // what another reader sees on disk
    EXPECT_EQ(ids(), (std::vector<std::string>{first, second}));
    EXPECT_TRUE(box().markSeen(first));  // already seen: nothing changes
    EXPECT_FALSE(box().markSeen("no such message"));
}

TEST_F(MailboxTest, NextWalksInOrderAlsoPastARemovedSeed) {
    std::vector<std::string> all;
    for (int i = 0; i < 4; ++i) all.push_back(deliver("alice", message(std::to_string(i))));
    // An empty seed stands before every identifier, so the walk starts with the first message.
    EXPECT_EQ(box().next("")->id, all[0]);
    EXPECT_EQ(box().next(all[0])->id, all[1]);
    EXPECT_FALSE(box().next(all[3]));
    ASSERT_TRUE(box().remove(all[1]));
    EXPECT_FALSE(box().find(all[1]));
    // The seed is compared as a text and need not be listed: all[1] is gone, yet the first
    // identifier greater than it is still all[2]. A client can therefore remove messages while it
    // walks.
    EXPECT_EQ(box().next(all[1])->id, all[2]) << "the removed seed's place still counts";
    EXPECT_EQ(box().next(all[0])->id, all[2]);
    // A seed need not have the form of an identifier either. "zzz..." sorts after the digits
    // identifiers begin with, so nothing follows it; "0" is a mere prefix of the first identifier,
    // so it sorts before it and the walk starts at all[0].
    EXPECT_EQ(box().next("zzz-not-an-identifier").has_value(), false);
    EXPECT_EQ(box().next("0")->id, all[0]);
    EXPECT_FALSE(box().remove(all[1]));
    EXPECT_FALSE(freshBox().find(all[1]));
}

TEST_F(MailboxTest, UnreadOnlyPassesOverSeenMessages) {
    std::vector<std::string> all;
    for (int i = 0; i < 4; ++i) all.push_back(deliver("alice", message(std::to_string(i))));
    box().markSeen(all[0]);
    box().markSeen(all[2]);
    // With messages 0 and 2 seen, the unread walk goes 1, 3, end. The same seed all[1] without the
    // filter gives all[2], so the filter belongs to the call and not to the mailbox.
    EXPECT_EQ(box().next("", true)->id, all[1]);
    EXPECT_EQ(box().next(all[1], true)->id, all[3]);
    EXPECT_FALSE(box().next(all[3], true));
    EXPECT_EQ(box().next(all[1], false)->id, all[2]);
}

// There is deliberately no pause between the steps: several deliveries can fall within one clock
// tick and leave a folder with the same time, so a listing that trusted an unchanged time alone
// could miss one of them.
TEST_F(MailboxTest, TheListingSeesChangesMadeByOthers) {
    EXPECT_TRUE(box().messages().empty());
    postoffice::Mailbox other(maildir("alice"));
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back(other.deliver(message(std::to_string(i))));
        EXPECT_EQ(ids(), expected) << "right after delivery " << i;
    }
    other.markSeen(expected[0]);
    EXPECT_FALSE(box().find(expected[0])->unread());
    other.remove(expected[1]);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(ids(), expected);
}

// A listing left alone for a while (past any clock tick of the folders' times) still sees
// every change of another process on the next look, also one made right after this
// object's own change, through copies of the object, and in a forked child: first while the
// folders' times tell of changes, then once a watch took over after many looks.
TEST_F(MailboxTest, ASettledListingSeesTheNextChangeOfAnotherProcess) {
    auto deliverElsewhere = [&](const std::string& subject) {
        pid_t child = fork();
        // The child turns the outcome into an exit status, since a failed expectation in its copy
        // of the process would never reach the parent.
        if (child == 0) _exit(postoffice::Mailbox(maildir("alice")).deliver(message(subject)).empty() ? 1 : 0);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0);
    };
    for (bool watched : {false, true}) {
        SCOPED_TRACE(watched ? "after many looks" : "after a few looks");
        // Both passes use the same maildir, so counts are relative. The first pass starts at 0 and
        // leaves four messages; the second starts at 4 and must end at 8.
        size_t count = ids().size();
        std::string first = deliver("alice", message("first"));
        // Copied before the other process changes anything, so later looks show whether a copy
        // notices changes for itself.
        postoffice::Mailbox copy = box();
        ASSERT_EQ(ids().size(), count + 1);
        ASSERT_EQ(copy.messages().size(), count + 1);
        // Waits 50 ms so that the folders' last change is clearly older than the listing, which is
        // when a mailbox may rely on what it has read.
        usleep(50'000);
        // The condition tests watched first, so the first pass makes no extra looks. In the second
        // pass each next("") counts as a look, until the mailbox has made enough of them to go
        // over to watching.
        for (uint64_t i = 0; watched && i < postoffice::Mailbox::looksBeforeWatching; ++i) box().next("");
        deliverElsewhere("second");
        EXPECT_EQ(ids().size(), count + 2) << "a delivery by another process";
        usleep(50'000);
        deliverElsewhere("third");
        // The mailbox changes the folders itself before it has looked at the third delivery. If it
        // took the folders' new state to be the result of its own renaming alone, that delivery
        // would stay hidden and the count would be one short.
        ASSERT_TRUE(box().markSeen(first));  // own change, made after the other delivery
        EXPECT_EQ(ids().size(), count + 3) << "another delivery beside an own change";
        EXPECT_EQ(copy.messages().size(), count + 3) << "a copy of the mailbox";
        EXPECT_FALSE(copy.find(first)->unread()) << "the change the copy's original made";

        // A forked child walking the inherited object must leave the notices to its parent.
        deliverElsewhere("fourth");
        pid_t child = fork();
        // The child uses the mailbox object inherited through fork, not a new one, and looks
        // before the parent does. Were it to use up notices the two share, the parent's look below
        // would miss the fourth delivery.
        if (child == 0) _exit(box().messages().size() == count + 4 ? 0 : 1);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0) << "the child sees the delivery";
        EXPECT_EQ(ids().size(), count + 4) << "and so does the parent";
    }
}

// The path stays the same while the directory behind it is replaced. A mailbox still tied to the
// old directory would go on listing "old" or miss "new".
TEST_F(MailboxTest, AFolderRemovedAndMadeAgainIsListedAnew) {
    deliver("alice", message("old"));
    ASSERT_EQ(ids().size(), 1u);
    fs::remove_all(maildir("alice") / "new");
    fs::create_directory(maildir("alice") / "new");
    std::string id = postoffice::Mailbox(maildir("alice")).deliver(message("new"));
    EXPECT_EQ(ids(), std::vector<std::string>{id});
}

TEST_F(MailboxTest, OpeningFollowsAMessageMovedByAnotherReader) {
    std::string id = deliver("alice", message("moved"));
    // This look matters: it makes the mailbox remember a path in new/ that the other object's
    // markSeen then makes stale. Opening must find the message at its present place by its
    // identifier.
    ASSERT_TRUE(box().find(id));  // listed while still in new/
    ASSERT_TRUE(freshBox().markSeen(id));
    auto file = box().open(id);
    ASSERT_TRUE(file);
    // Five zeroed bytes for a read of four, so the text is terminated for the comparison.
    char head[5] = {};
    ASSERT_EQ(read(file->fd(), head, 4), 4);
    EXPECT_STREQ(head, "From");
    // The opened file's entry describes where the message was found, not where it was first
    // listed.
    EXPECT_FALSE(file->entry().inNew);
    freshBox().remove(id);
    EXPECT_FALSE(box().open(id));
}

// Maildir's rules for names other tools write: a trashed message (T) is on its way out and
// not listed; an info part of another kind than "2," is replaced when flags are set.
TEST_F(MailboxTest, InfoPartsOfOtherToolsFollowMaildirRules) {
    const fs::path folder = maildir("alice");
    struct Row {
        const char* name;
        const char* afterMarkSeen;  // null: not listed
    } rows[] = {
        {"1703000001.M1P1Q1.host:2,T", nullptr},
        {"1703000002.M1P1Q2.host:2,ST", nullptr},
        {"1703000003.M1P1Q3.host:2,FT", nullptr},
        {"1703000004.M1P1Q4.host:1,foo", "1703000004.M1P1Q4.host:2,S"},
        {"1703000005.M1P1Q5.host:1,", "1703000005.M1P1Q5.host:2,S"},
        {"1703000006.M1P1Q6.odd:host:1,x", "1703000006.M1P1Q6.odd:host:2,S"},
    };
    // All rows are written before the reader is made, so a single listing has to sort trashed
    // messages from the others.
    for (const Row& row : rows) writeFile(folder / "cur" / row.name, message(row.name));
    postoffice::Mailbox reader = freshBox();
    // Taken by value because markSeen below changes the reader's listing while the loop still uses
    // iterators into this vector.
    std::vector<postoffice::MessageEntry> listed = reader.messages();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto found = std::find_if(listed.begin(), listed.end(), [&](const postoffice::MessageEntry& entry) {
            return fs::path(entry.path).filename() == row.name;
        });
        if (row.afterMarkSeen == nullptr) {
            EXPECT_EQ(found, listed.end());
            continue;
        }
        ASSERT_NE(found, listed.end());
        // None of the listed rows carries S in a "2," info part, so they count as unread. Letters
        // after "1," are not flags, and markSeen drops them: "1,foo" becomes "2,S". In the last
        // row only the final colon starts the info part, so "odd:host" survives.
        EXPECT_TRUE(found->unread());
        ASSERT_TRUE(reader.markSeen(found->id));
        EXPECT_TRUE(fs::exists(folder / "cur" / row.afterMarkSeen));
        std::optional<postoffice::MessageEntry> after = freshBox().find(found->id);
        ASSERT_TRUE(after);
        EXPECT_EQ(fs::path(after->path).filename(), row.afterMarkSeen);
        EXPECT_FALSE(after->unread());
    }
}

TEST_F(MailboxTest, NamesWrittenByOtherToolsAreListed) {
    const fs::path folder = maildir("alice");
    struct Case {
        const char* folder;
        const char* name;
        std::time_t delivered;
        const char* flags;
    };
    const Case cases[] = {
        {"new", "1703000000.M123P45Q6.host", 1703000000, ""},
        {"cur", "1703000001.M5P45Q7.host:2,SR", 1703000001, "RS"},
        {"cur", "1703000002.12345_1.other.host:2,", 1703000002, ""},
        {"cur", "1703000003.M1P2V3I4.dovecot,S=123:2,FS", 1703000003, "FS"},
        {"new", "no-time-in-this-name", 1600000000, ""},
        {"cur", "odd\x01name with spaces:2,P", 1600000001, "P"},
    };
    for (const Case& row : cases) writeFile(folder / row.folder / row.name, "Subject: x\r\n\r\nbody\r\n");
    // The times are set after the files are written, since writing would stamp them with the
    // present. They serve the two names without a time, whose delivery time is the file's
    // modification time.
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    utimensat(AT_FDCWD, (folder / "new" / "no-time-in-this-name").c_str(), times, 0);
    const struct timespec later[2] = {{1600000001, 250000000}, {1600000001, 250000000}};
    // The quarter second is dropped in the delivery time, which is expected as 1600000001. In the
    // string, "\x01" ends before "n" only because n is no hexadecimal digit; a letter from a to f
    // there would be drawn into the escape.
    utimensat(AT_FDCWD, (folder / "cur" / "odd\x01name with spaces:2,P").c_str(), later, 0);
    // Not messages: hidden files, folders, links.
    writeFile(folder / "new" / ".hidden", "x");
    fs::create_directory(folder / "cur" / "1703000009.folder");
    fs::create_symlink("/etc/passwd", folder / "new" / "1703000010.M1P1Q1.link");

    postoffice::Mailbox reader = freshBox();
    const auto& entries = reader.messages();
    // The exact count is what proves that the hidden file, the folder and the link were passed
    // over. The lookups by path below would not notice extra entries.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        auto found = std::find_if(entries.begin(), entries.end(), [&](const postoffice::MessageEntry& entry) {
            return entry.path == folder / row.folder / row.name;
        });
        ASSERT_NE(found, entries.end());
        EXPECT_EQ(found->delivered, row.delivered);
        // Flags are reported in alphabetical order whatever order the name has: ":2,SR" gives
        // "RS".
        EXPECT_EQ(found->flags, row.flags);
        EXPECT_LE(found->id.size(), postoffice::maxMessageIdLength);
    }
    for (size_t i = 1; i < entries.size(); ++i) EXPECT_LE(entries[i - 1].delivered, entries[i].delivered);
    EXPECT_EQ(fs::path(entries.front().path).filename(), "no-time-in-this-name");
    EXPECT_EQ(fs::path(entries.back().path).filename(), "1703000003.M1P2V3I4.dovecot,S=123:2,FS");
}

// The time part is eleven digits of seconds, a dot and six digits of microseconds. A name supplies
// it only if it starts with a number of at most eleven digits that ends at a dot or at the end of
// the name; otherwise both halves come from the file's time, where 123456789 ns becomes 123456. A
// usable time without usable microseconds gets zeros and borrows nothing from the file.
TEST(MessageIdentifier, ComesFromTheNameAndTheModificationTimeOnlyWhenTheNameHasNoTime) {
    const struct timespec modified {1600000000, 123456789};
    struct Case {
        std::string baseName;
        const char* timePart;  // the identifier's first 18 characters
    };
    const Case cases[] = {
        {"1703000000.M123P45Q6.host", "01703000000.000123"},
        {"1703000000.M999999P1Q1.host", "01703000000.999999"},
        {"1703000000.M1000000P1Q1.host", "01703000000.000000"},  // not microseconds
        {"1703000000.12345_1.host", "01703000000.000000"},
        {"1703000000", "01703000000.000000"},
        {"99999999999.M1.x", "99999999999.000001"},
        {"999999999999.M1.x", "01600000000.123456"},  // too many digits for seconds
        {"no time", "01600000000.123456"},
        {"", "01600000000.123456"},
        {".M5.x", "01600000000.123456"},
        {std::string(4000, '7'), "01600000000.123456"},
        {"17030000x0.M1.host", "01600000000.123456"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.baseName.substr(0, 40));
        std::string id = postoffice::messageIdentifier(row.baseName, modified);
        EXPECT_EQ(id.substr(0, 18), row.timePart);
        // 35 is 11 + 1 + 6 + 1 + 16: seconds, dot, microseconds, dot and sixteen hexadecimal
        // digits.
        EXPECT_EQ(id.size(), 35u);
        EXPECT_EQ(id, postoffice::messageIdentifier(row.baseName, modified)) << "not stable";
    }
    // These names share their time part, so the difference has to come from the last part, which
    // keeps messages of the same microsecond apart.
    EXPECT_NE(postoffice::messageIdentifier("1703000000.M1P1Q1.a", modified),
              postoffice::messageIdentifier("1703000000.M1P1Q1.b", modified));
}

// Comparing the numeric parts must give the same order as comparing the texts, and the two
// disagree once seconds outgrow eleven digits: 100000000000 is greater than 99999999999 as a
// number, but its text sorts first because "1" precedes "9". Each pair is checked in both
// directions and against itself.
TEST(MessageIdentifier, PartsAndKeysOrderAsTheirTexts) {
    // Seconds of eleven digits and beyond (a modification time after the year 5000 makes a
    // longer text, which sorts by its characters), the ends of each part.
    const postoffice::IdentifierParts parts[] = {
        {0, 0, 0},
        {0, 0, ~uint64_t{0}},
        {1703000000, 123, 0x0123456789abcdefULL},
        {1703000000, 999999, 0xfedcba9876543210ULL},
        {1703000001, 0, 1},
        {99999999999, 999999, ~uint64_t{0}},
        {100000000000, 0, 0},
        {199999999999, 5, 7},
        {~uint64_t{0}, 999999, 42},
    };
    auto textOf = [](const postoffice::IdentifierParts& part) {
        std::string text;
        postoffice::assignIdentifier(text, part);
        return text;
    };
    // string::compare promises only the sign of its result, so it is reduced to -1, 0 or 1. The
    // compared functions have to return exactly those values.
    auto sign = [](int order) { return (order > 0) - (order < 0); };
    // Seeds that are no identifiers: empty, too short, cut after the time part, with capitals
    // (which sort before small letters), with "g" where a hexadecimal digit belongs, and one
    // character too long. Each must still find its place as plain text.
    std::vector<std::string> keys{"", "0", "1", "9", "01703000000.000123", "01703000000.000123.0123456789ABCDEF",
                                  "01703000000.000123.0123456789abcdeg", "99999999999.999999.ffffffffffffffff0"};
    for (const postoffice::IdentifierParts& part : parts) keys.push_back(textOf(part));
    for (const postoffice::IdentifierParts& a : parts) {
        SCOPED_TRACE(textOf(a));
        for (const postoffice::IdentifierParts& b : parts)
            EXPECT_EQ(postoffice::compareIdentifiers(a, b), sign(textOf(a).compare(textOf(b)))) << textOf(b);
        for (const std::string& key : keys)
            EXPECT_EQ(postoffice::IdentifierKey(key).compare(a), sign(key.compare(textOf(a)))) << key;
    }
}

TEST(MailboxOrder, MessagesOfLateModificationTimesAreWalkedInTheOrderOfTheirIdentifiers) {
    // Names without a time: each identifier takes its file's modification time, here some of
    // more than eleven digits of seconds, which ext4 cannot keep but tmpfs can.
    char made[] = "/dev/shm/ostrelle-order-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, which is why the path is an array and
    // not a pointer to a literal.
    if (mkdtemp(made) == nullptr) GTEST_SKIP() << "no /dev/shm";
    const fs::path folder = made;
    // Removes the folder on each way out, including the skip inside the loop and a failed
    // assertion. It is declared before the mailbox, so it is destroyed after it.
    struct Removal {
        fs::path folder;
        ~Removal() { fs::remove_all(folder); }
    } removal{folder};
    // Made before the files because cur/ has to exist when they are written, and nothing else in
    // this test creates it.
    postoffice::Mailbox mailbox(folder);
    const std::time_t times[] = {1703000000, 99999999999, 100000000000, 250000000000, 5};
    for (size_t i = 0; i < std::size(times); ++i) {
        fs::path file = folder / "cur" / ("late" + std::to_string(i) + ":2,S");
        std::ofstream(file) << "Subject: " << i << "\n\nText.\n";
        const struct timespec stamps[2] = {{times[i], 0}, {times[i], 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), stamps, 0), 0);
        struct stat status {};
        ASSERT_EQ(stat(file.c_str(), &status), 0);
        // A file system may clamp or wrap a time without reporting an error, so the stored value
        // is read back; with altered times the expected order would not be tested.
        if (status.st_mtime != times[i]) GTEST_SKIP() << "the file system keeps no such times";
    }
    std::vector<std::string> walked;
    // Each step passes the last identifier back as the seed. The expected order of the times is 5,
    // 1703000000, 100000000000, 250000000000, 99999999999. Sorting by number instead would put
    // 99999999999 third, and the walk could then skip messages or go round in circles.
    for (std::optional<postoffice::MessageEntry> entry = mailbox.next("", false); entry; entry = mailbox.next(entry->id, false))
        walked.push_back(entry->id);
    ASSERT_EQ(walked.size(), std::size(times));
    EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end())) << ::testing::PrintToString(walked);
    for (const std::string& id : walked) EXPECT_EQ(mailbox.find(id).value().id, id);
}

TEST_F(MailboxTest, DeliveryFromADescriptorStreamsTheWholeMessage) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const std::string block(1 << 16, 'x');
    // A pipe holds far less than this, so the child blocks until the parent reads. The parent must
    // therefore deliver first and wait for the child afterwards; the other way round both would
    // wait for ever.
    const int blocks = 80;  // 5 MiB, more than any buffer
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        std::string header = "Subject: big\r\n\r\n";
        bool ok = write(pipeEnds[1], header.data(), header.size()) == static_cast<ssize_t>(header.size());
        for (int i = 0; i < blocks && ok; ++i)
            ok = write(pipeEnds[1], block.data(), block.size()) == static_cast<ssize_t>(block.size());
        _exit(ok ? 0 : 1);
    }
    // The parent's own copy of the writing end has to go before the delivery starts, or the pipe
    // would never report its end and the reader would hang.
    close(pipeEnds[1]);
    std::string id = box().deliverFrom(pipeEnds[0]);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(status, 0);
    // 16 bytes of header ("Subject: big" is 12, the two line ends 4) and 80 blocks of 65536 make
    // 5242896.
    EXPECT_EQ(fs::file_size(box().find(id)->path), 16u + block.size() * blocks);
}

TEST_F(MailboxTest, TwoProcessesDeliveringAtOnceLoseNothing) {
    constexpr int processes = 4;
    constexpr int perProcess = 50;
    const fs::path folder = maildir("alice");
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            postoffice::Mailbox mailbox(folder);
            // The process and message numbers make each of the 200 texts different, so the
            // comparison of bodies below can tell a lost or overwritten message from a delivered
            // one.
            for (int i = 0; i < perProcess; ++i) mailbox.deliver(message(std::to_string(p) + "/" + std::to_string(i)));
            _exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<std::string> all = ids();
    EXPECT_EQ(all.size(), static_cast<size_t>(processes * perProcess));
    // Sorting brings equal identifiers together, so that adjacent_find reports a repetition
    // anywhere in the list.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    std::vector<std::string> bodies;
    for (const auto& entry : box().messages()) bodies.push_back(fileText(entry.path));
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(std::adjacent_find(bodies.begin(), bodies.end()), bodies.end());
}

TEST_F(MailboxTest, TwoProcessesAddingAccountsAtOnceLoseNone) {
    constexpr int processes = 2;
    constexpr int perProcess = 5;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int failures = 0;
            // An exception must not leave the child's branch, or it would unwind into the test
            // framework's copy in the child. It becomes exit status 1, which the parent checks.
            try {
                postoffice::PostOffice office(postOfficeFolder());
                for (int i = 0; i < perProcess; ++i)
                    office.addAccount("user" + std::to_string(p) + "_" + std::to_string(i), "", std::nullopt);
            } catch (...) {
                failures = 1;
            }
            _exit(failures);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // One account from SetUp and 2 × 5 from the children make 11. The object asked here was opened
    // before the children ran, so it also has to notice accounts that others added.
    EXPECT_EQ(postOffice().accounts().list().size(), 1u + processes * perProcess);
}

}  // namespace
