/*
 * Checks the listing of inbox messages: how a position moves through the container, how strides
 * and the unread filter choose messages, how attributes are written to the caller's arrays, and
 * what failures or outside changes do to a walk. Most tests deliver mail, list it through
 * listSubjects() with a VimReference position, and compare subjects, count, the more flag and the
 * new position. The container numbers the messages it has found from 0 and keeps them, so a zeroed
 * position goes on after the known ones. Tests that need a walk from the first message use index
 * 0xFFFFFFFF, or renew the fixture or the container.
 */
#include "container/inbox_fixture.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Subjects = std::vector<std::string>;

class EnumerationTest : public InboxTest {
protected:
    // Leaves position just before the first message, as a call with count 0 does.
    VimReference positionBeforeFirst() {
        VimReference position{};
        Listing listing = listSubjects(container_, position, 1, 0);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.more, 1);
        EXPECT_EQ(position.kind, 1u);
        // One step on from 0xFFFFFFFF wraps round to 0, the index of the first message.
        EXPECT_EQ(position.index, 0xFFFFFFFFu);
        return position;
    }
};

TEST_F(EnumerationTest, LooksAheadOneMessageAndContinuesFromTheLastReported) {
    deliverNumbered(5);
    MailHookStartJournal();
    VimReference position{};
    // The zeroed position becomes kind 1 with the index of the last reported message: m3 has index
    // 2. Three finds serve the reported messages, and a fourth settles the more flag.
    Listing first = listSubjects(container_, position, 1, 3);
    EXPECT_EQ(first.status, VIM_SUCCESS);
    EXPECT_EQ(first.count, 3);
    EXPECT_EQ(first.more, 1);
    EXPECT_EQ(first.subjects, (Subjects{"m1", "m2", "m3"}));
    EXPECT_EQ(position.kind, 1u);
    EXPECT_EQ(position.index, 2u);
    // The look-ahead met the fourth message without reading it.
    EXPECT_EQ(MailHookJournalCount("MAPIFindNext"), 4u);
    EXPECT_EQ(MailHookJournalCount("MAPIReadMail"), 3u);

    // Going on from index 2, the walk reports indexes 3 and 4 and then runs out before the third
    // message it was asked for. The position therefore ends at 5, one past the last message.
    Listing second = listSubjects(container_, position, 1, 3);
    EXPECT_EQ(second.status, VIM_SUCCESS);
    EXPECT_EQ(second.count, 2);
    EXPECT_EQ(second.more, 0);
    EXPECT_EQ(second.subjects, (Subjects{"m4", "m5"}));
    EXPECT_EQ(position.index, 5u);

    // One past the end, advanced again, names nothing.
    EXPECT_EQ(listSubjects(container_, position, 1, 3).status, VIM_INVALID_OBJECT);
    EXPECT_EQ(position.index, 6u);
}

TEST_F(EnumerationTest, StridesAndTheUnreadFilter) {
    // Each row is a fresh inbox in which message number n has the subject m followed by n.
    struct Row {
        const char* name;
        std::vector<bool> unread;  // per message m1, m2, ...
        int32_t skip;
        uint32_t flags;
        Subjects reported;
    };
    // With skip 3 the index goes from just before 0 to 2 and 5, which are m3 and m6, and the next
    // step leaves the seven messages. Under the unread filter the stride counts unread messages
    // alone: m2 is the first and m4 the second, so skip 2 reports m4.
    const Row rows[] = {
        {"every third of seven", {true, true, true, true, true, true, true}, 3, 0, {"m3", "m6"}},
        {"every message", {true, false, true}, 1, 0, {"m1", "m2", "m3"}},
        {"unread only", {false, true, false, true}, 1, VIM_ENUMERATE_UNREAD_ONLY, {"m2", "m4"}},
        {"every second unread", {false, true, false, true}, 2, VIM_ENUMERATE_UNREAD_ONLY, {"m4"}},
        {"nothing unread", {false, false}, 1, VIM_ENUMERATE_UNREAD_ONLY, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Renewing the whole fixture gives every row an empty inbox and a container that knows no
        // messages; otherwise the indexes would go on from the row before.
        TearDown();
        SetUp();
        for (size_t index = 0; index < row.unread.size(); ++index)
            deliverMail({"m" + std::to_string(index + 1), row.unread[index]});
        // A zeroed position is refused with a skip of 2, so the strides start from this one. The
        // mail has to be delivered first, because the helper expects to find that there is more.
        VimReference position = positionBeforeFirst();
        Listing listing = listSubjects(container_, position, row.skip, 10, row.flags);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.count, row.reported.size());
        EXPECT_EQ(listing.more, 0);
        EXPECT_EQ(listing.subjects, row.reported);
        // A walk that runs out stops one past the last message, which is the index equal to the
        // number of messages.
        EXPECT_EQ(position.index, row.unread.size());
    }
}

TEST_F(EnumerationTest, CountZeroOnAnEmptyInboxAndTheStartPosition) {
    // With no messages, one past the end is index 0, so the position no longer has the kind of a
    // zeroed one.
    VimReference position{};
    Listing listing = listSubjects(container_, position, 1, 4);
    EXPECT_EQ(listing.status, VIM_SUCCESS);
    EXPECT_EQ(listing.count, 0);
    EXPECT_EQ(listing.more, 0);
    EXPECT_EQ(position.kind, 1u);
    EXPECT_EQ(position.index, 0u);

    // A start position on a container that knows messages continues after them.
    deliverNumbered(2);
    VimReference start{};
    listing = listSubjects(container_, start, 1, 4);
    EXPECT_EQ(listing.subjects, (Subjects{"m1", "m2"}));
    deliverMail({"m3"});
    // The position is zeroed again, but m1 and m2 are already in the container's table, so the
    // walk begins with m3.
    start = VimReference{};
    listing = listSubjects(container_, start, 1, 4);
    EXPECT_EQ(listing.subjects, (Subjects{"m3"}));
}

TEST_F(EnumerationTest, ArgumentsAreCheckedInOrder) {
    deliverNumbered(1);
    uint16_t count = 1;
    uint16_t more = 7;
    VimReference position{};
    char subject[8];
    VimAttributeDescriptor descriptor{VIM_HEADER_SUBJECT, sizeof subject, subject};
    int value = 0;
    struct Row {
        const char* name;
        VimContainer* container;
        VimReference* position;
        int32_t skip;
        VimAttributeDescriptor* descriptors;
        uint16_t* count;
        uint32_t filter;
        void* filterValue;
        uint16_t* more;
        VimStatus expected;
    };
    // A position of kind 1 keeps the rule for start positions out of the row with the negative
    // skip.
    VimReference known{1, 0};
    // The null filter value is reported although the container is null as well, so the pointer
    // arguments are judged first. A selector with bits above the low 16 is unknown, which shows
    // that it is compared in full width.
    const Row rows[] = {
        {"null position", container_, nullptr, 1, &descriptor, &count, VIM_FILTER_NONE, nullptr, &more, VIM_BAD_PARAM},
        {"null descriptors", container_, &position, 1, nullptr, &count, VIM_FILTER_NONE, nullptr, &more, VIM_BAD_PARAM},
        {"null count", container_, &position, 1, &descriptor, nullptr, VIM_FILTER_NONE, nullptr, &more, VIM_BAD_PARAM},
        {"null more", container_, &position, 1, &descriptor, &count, VIM_FILTER_NONE, nullptr, nullptr, VIM_BAD_PARAM},
        {"null filter value", nullptr, &position, 1, &descriptor, &count, 98, nullptr, &more, VIM_BAD_PARAM},
        {"null container", nullptr, &position, 1, &descriptor, &count, VIM_FILTER_NONE, nullptr, &more,
         VIM_INVALID_OBJECT},
        {"skip 0", container_, &position, 0, &descriptor, &count, VIM_FILTER_NONE, nullptr, &more, VIM_NOT_SUPPORTED},
        {"negative skip", container_, &known, -1, &descriptor, &count, VIM_FILTER_NONE, nullptr, &more,
         VIM_NOT_SUPPORTED},
        {"start with skip 2", container_, &position, 2, &descriptor, &count, VIM_FILTER_NONE, nullptr, &more,
         VIM_BAD_PARAM},
        {"refused filter", container_, &position, 1, &descriptor, &count, 19, &value, &more, VIM_NOT_SUPPORTED},
        {"unknown filter", container_, &position, 1, &descriptor, &count, 5, &value, &more, VIM_INVALID_SELECTOR},
        {"filter 58 in the low bits only", container_, &position, 1, &descriptor, &count,
         0x10000u + VIM_FILTER_NONE, &value, &more, VIM_INVALID_SELECTOR},
    };
    // The journal has to stay empty over the whole table: a refused call doesn't get as far as the
    // mail system.
    MailHookStartJournal();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VIMENUMERATEMESSAGES(row.container, row.position, row.skip, 1, row.descriptors, row.count,
                                       row.filter, row.filterValue, 0, row.more),
                  row.expected);
        // The rows share these variables, so a refusal that changed one of them would also upset
        // the rows after it.
        EXPECT_EQ(position.kind, 0u);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(more, 7);
    }
    EXPECT_EQ(MailHookJournalSize(), 0u);
    // Accepted filters change nothing.
    for (uint32_t filter : {98u, 100u}) {
        SCOPED_TRACE(filter);
        VimReference start{};
        count = 1;
        EXPECT_EQ(VIMENUMERATEMESSAGES(container_, &start, 1, 1, &descriptor, &count, filter, &value, 0, &more),
                  VIM_SUCCESS);
        EXPECT_STREQ(subject, "m1");
    }
    EXPECT_EQ(VIMENUMERATEMSGATTRVALUES(nullptr, 0, nullptr, nullptr, nullptr, nullptr), VIM_NOT_SUPPORTED);
}

TEST_F(EnumerationTest, WritesEveryAttributeAtItsElement) {
    deliverMail({"First subject", true, "Ann Example <ann@example.org>"});
    deliverMail({"Second", false, "Bob <bob@example.org>"});
    VimDateTime dates[2]{};
    // The 9 is neither of the values expected later, so an element that was not written can't pass
    // for a 0 or a 1.
    uint16_t always0[2] = {9, 9};
    uint16_t always1[2] = {9, 9};
    uint16_t unread[2] = {9, 9};
    VimReference references[2]{};
    // The elements are too short for some of the texts on purpose. Eight bytes leave seven
    // characters and a terminator, so "Ann Example" becomes "Ann Exa", and six bytes turn "Second"
    // into "Secon".
    char names[2][8];
    char subjects[2][6];
    char types[2][5];
    std::vector<VimRecipient> senders(2);
    // Each descriptor gives a selector, the size of one element and an array with room for both
    // messages. The value for message k goes to element k of that array. The numbers and dates are
    // written with a size of 0 here, while texts are cut to the size given.
    VimAttributeDescriptor descriptors[] = {
        {VIM_HEADER_DATE, 0, dates},
        {VIM_HEADER_25, 0, always0},
        {VIM_HEADER_71, 0, always1},
        {VIM_HEADER_UNREAD, 0, unread},
        {VIM_HEADER_MESSAGE_REFERENCE, 8, references},
        {VIM_HEADER_FROM_NAME, sizeof names[0], names},
        {VIM_HEADER_SUBJECT, sizeof subjects[0], subjects},
        {VIM_HEADER_MESSAGE_TYPE, sizeof types[0], types},
        {VIM_HEADER_FROM, sizeof(VimRecipient), senders.data()},
    };
    VimReference position{};
    uint16_t count = 2;
    uint16_t more = 9;
    ASSERT_EQ(VIMENUMERATEMESSAGES(container_, &position, 1, std::size(descriptors), descriptors, &count,
                                   VIM_FILTER_NONE, nullptr, 0, &more),
              VIM_SUCCESS);
    EXPECT_EQ(more, 0);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(dates[k].kind, VIM_DATE_TIME_KIND);
        EXPECT_GT(dates[k].date >> 16, 2000u);
        EXPECT_EQ(dates[k].time & 0xFFFF, 0u);
        EXPECT_EQ(always0[k], 0);
        EXPECT_EQ(always1[k], 1);
        EXPECT_EQ(references[k].kind, 1u);
        // The reference written for a message carries its index in the container, so it can stand
        // for the message just as a position does.
        EXPECT_EQ(references[k].index, static_cast<uint32_t>(k));
        EXPECT_STREQ(types[k], "VIM_");
        EXPECT_EQ(senders[k].type, VIM_TYPE_RECIPIENT);
        EXPECT_EQ(senders[k].name.type, VIM_TYPE_NAME);
        EXPECT_STREQ(senders[k].name.addressType, "MAPI");
        EXPECT_EQ(senders[k].address.type, VIM_TYPE_NAME);
    }
    EXPECT_EQ(unread[0], 1);
    EXPECT_EQ(unread[1], 0);
    EXPECT_STREQ(names[0], "Ann Exa");
    EXPECT_STREQ(names[1], "Bob");
    EXPECT_EQ(std::memcmp(names[1], "Bob\0\0\0\0\0", 8), 0);
    EXPECT_STREQ(subjects[0], "First");
    EXPECT_STREQ(subjects[1], "Secon");
    EXPECT_STREQ(senders[0].name.value, "Ann Example");
    EXPECT_STREQ(senders[0].address.value, "ann@example.org");
    EXPECT_STREQ(senders[1].name.value, "Bob");

    // Listing does not make a message read.
    position = VimReference{};
    count = 2;
    VimAttributeDescriptor unreadOnly{VIM_HEADER_UNREAD, 2, unread};
    ASSERT_EQ(VIMENUMERATEMESSAGES(container_, &position, 1, 1, &unreadOnly, &count, VIM_FILTER_NONE, nullptr, 0,
                                   &more),
              VIM_SUCCESS);
    EXPECT_EQ(unread[0], 1);
}

TEST_F(EnumerationTest, ASenderWithoutRecordOrWithLongTextsIsWrittenSafely) {
    // An empty sender makes a message without a sender, for which empty strings are expected
    // instead of a failure.
    deliverMail({"no sender", true, ""});
    deliverMail({"long sender", true, std::string(1500, 'n') + " <" + std::string(1200, 'a') + "@example.org>"});
    std::vector<VimRecipient> senders(2);
    // The fill shows afterwards which bytes were left alone, and it makes a missing terminator
    // visible as a wrong length.
    std::memset(senders.data(), 'x', senders.size() * sizeof(VimRecipient));
    char names[2][16];
    std::memset(names, 'x', sizeof names);
    VimAttributeDescriptor descriptors[] = {{VIM_HEADER_FROM, sizeof(VimRecipient), senders.data()},
                                            {VIM_HEADER_FROM_NAME, sizeof names[0], names}};
    VimReference position{};
    uint16_t count = 2;
    uint16_t more = 9;
    ASSERT_EQ(VIMENUMERATEMESSAGES(container_, &position, 1, 2, descriptors, &count, VIM_FILTER_NONE, nullptr, 0,
                                   &more),
              VIM_SUCCESS);
    EXPECT_STREQ(senders[0].name.value, "");
    EXPECT_STREQ(senders[0].address.value, "");
    EXPECT_STREQ(names[0], "");
    // The name of 1500 characters and the address of more than 1200 are both cut to 1023, which
    // leaves the last byte of the 1024-byte field for the terminator.
    EXPECT_EQ(std::strlen(senders[1].name.value), 1023u);
    EXPECT_EQ(std::strlen(senders[1].address.value), 1023u);
    // Only the texts and their terminators are written.
    EXPECT_EQ(senders[0].name.value[1], 'x');
    EXPECT_EQ(names[0][sizeof names[0] - 1], 'x');
}

TEST_F(EnumerationTest, AttributeErrorsComeAfterEarlierElementsAreWritten) {
    deliverNumbered(2);
    struct Row {
        const char* name;
        VimAttributeDescriptor failing;
        VimStatus expected;
    };
    // The buffer only has to be non-null. The rows that use it are refused before anything is
    // written, so it may be smaller than the attribute named.
    VimReference reference[1];
    const Row rows[] = {
        {"reference element too small", {VIM_HEADER_MESSAGE_REFERENCE, 4, reference}, VIM_BUF_TOO_SMALL},
        {"sender element too small", {VIM_HEADER_FROM, sizeof(VimRecipient) - 1, reference}, VIM_BUF_TOO_SMALL},
        {"text element of size 0", {VIM_HEADER_SUBJECT, 0, reference}, VIM_BUF_TOO_SMALL},
        {"null buffer", {VIM_HEADER_SUBJECT, 8, nullptr}, VIM_BAD_PARAM},
        {"unknown selector", {57, 8, reference}, VIM_INVALID_SELECTOR},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char subjects[2][8] = {"-", "-"};
        // The good descriptor comes first, so the subject of the first message is written before
        // the second descriptor fails.
        VimAttributeDescriptor descriptors[] = {{VIM_HEADER_SUBJECT, 8, subjects}, row.failing};
        // Every row starts again before m1. A zeroed position would not do after the first row,
        // since the container knows messages by then.
        VimReference position{1, 0xFFFFFFFFu};
        uint16_t count = 2;
        uint16_t more = 9;
        // The call stops at the failing attribute of the first message. The second element keeps
        // its dash, and count and more are not updated, but the position already stands on index
        // 0.
        EXPECT_EQ(VIMENUMERATEMESSAGES(container_, &position, 1, 2, descriptors, &count, VIM_FILTER_NONE, nullptr,
                                       0, &more),
                  row.expected);
        EXPECT_STREQ(subjects[0], "m1");
        EXPECT_STREQ(subjects[1], "-");
        EXPECT_EQ(count, 2);
        EXPECT_EQ(more, 9);
        EXPECT_EQ(position.index, 0u);
    }
}

TEST_F(EnumerationTest, AttributesAreNotLookedAtWhenNothingIsReported) {
    // Selector 57 with a null buffer is refused as soon as a message is reported, as the table in
    // the test before shows. With an empty inbox no element is written, so the descriptor isn't
    // looked at.
    VimAttributeDescriptor unknown{57, 0, nullptr};
    VimReference position{};
    uint16_t count = 3;
    uint16_t more = 9;
    EXPECT_EQ(VIMENUMERATEMESSAGES(container_, &position, 1, 1, &unknown, &count, VIM_FILTER_NONE, nullptr, 0, &more),
              VIM_SUCCESS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(more, 0);
}

TEST_F(EnumerationTest, MailSystemAndMemoryFailures) {
    deliverNumbered(2);
    struct Row {
        const char* name;
        const char* call;  // null: the n-th allocation fails instead
        uint32_t result;
        VimStatus expected;
    };
    // A lack of memory is passed on as such when it happens in the walk. The same result from
    // reading a message becomes VIM_FAILURE.
    const Row rows[] = {
        {"walk out of memory", "MAPIFindNext", MAPI_E_INSUFFICIENT_MEMORY, VIM_INSUFFICIENT_MEMORY},
        {"walk refused", "MAPIFindNext", MAPI_E_FAILURE, VIM_FAILURE},
        {"read refused", "MAPIReadMail", MAPI_E_FAILURE, VIM_FAILURE},
        {"read out of memory", "MAPIReadMail", MAPI_E_INSUFFICIENT_MEMORY, VIM_FAILURE},
        {"table cannot grow", nullptr, 0, VIM_INSUFFICIENT_MEMORY},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        deliverNumbered(2);
        // The failure is armed after the delivery, so that it hits the listing. Number 1 is the
        // listing's first allocation, the one that makes room in the table.
        if (row.call != nullptr)
            MailHookFail(row.call, 1, row.result);
        else
            MailHookFailAllocation(1);
        VimReference position{};
        Listing listing = listSubjects(container_, position, 1, 2);
        EXPECT_EQ(listing.status, row.expected);
        EXPECT_TRUE(listing.subjects.empty());
        // Nothing was lost: a listing from before the first message sees every one.
        MailHookReset();
        // Index 0xFFFFFFFF is used because the failed call may already have put messages into the
        // table, and a zeroed position would go on after those.
        position = VimReference{1, 0xFFFFFFFFu};
        EXPECT_EQ(listSubjects(container_, position, 1, 2).subjects, (Subjects{"m1", "m2"}));
    }
}

// The stride is the whole 32-bit skip; a message removed between its finding and its read
// (by another tool deleting its file, or as Simple MAPI reports it) is passed over and the
// walk goes on.
TEST_F(EnumerationTest, LargeSkipsAndVanishedMessages) {
    // The two ways differ in where the loss shows: the message file is gone from disk, or it is
    // still there and Simple MAPI answers the read with MAPI_E_INVALID_MESSAGE.
    enum class Vanishing { no, fileDeleted, readRefused };
    struct Row {
        const char* name;
        int32_t skip;
        uint16_t count;
        Vanishing second;  // how the second message goes after the walk found it
        Subjects expected;
    };
    // Cut to 16 bits, 65537 would become 1 and list every message, 65538 would become 2, and 65536
    // would become 0 and be refused. In full width all three step past the four messages and
    // report nothing. With skip 2 after m1, the vanished m2 isn't counted, so m3 is the first step
    // and m4 the second.
    const Row rows[] = {
        {"skip 65537 is no skip 1", 65537, 4, Vanishing::no, {}},
        {"skip 65536 is no skip 0", 65536, 4, Vanishing::no, {}},
        {"skip 65538 is no skip 2", 65538, 4, Vanishing::no, {}},
        {"a deleted message passed over", 1, 4, Vanishing::fileDeleted, {"m3", "m4"}},
        {"a message Simple MAPI cannot find passed over", 1, 4, Vanishing::readRefused, {"m3", "m4"}},
        {"a vanished message not counted in the stride", 2, 4, Vanishing::fileDeleted, {"m4"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        std::vector<std::string> ids;
        // The ids are kept because the file of the second message is looked up by its id later.
        for (const char* subject : {"m1", "m2", "m3", "m4"}) ids.push_back(deliverMail({subject}));
        // Just before the first message: what a call with count 0 leaves on a new container.
        VimReference position{};
        // This call moves the position off its zeroed state, which is needed because a zeroed one
        // is refused with a skip other than 1.
        ASSERT_EQ(listSubjects(container_, position, 1, 0).status, VIM_SUCCESS);
        if (row.second != Vanishing::no) {
            // Reporting m1 looks ahead: the container has found m2.
            ASSERT_EQ(listSubjects(container_, position, 1, 1).subjects, (Subjects{"m1"}));
            // The failure is armed once m1 has been read, so it falls on the next read, which is
            // that of m2.
            if (row.second == Vanishing::readRefused) MailHookFail("MAPIReadMail", 1, MAPI_E_INVALID_MESSAGE);
            if (row.second == Vanishing::fileDeleted)
                std::filesystem::remove(postOffice().mailbox(login).find(ids[1])->path);
        }
        Listing listing = listSubjects(container_, position, row.skip, row.count);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.subjects, row.expected);
        EXPECT_EQ(listing.more, 0);
    }
}

// A walk reads the envelopes of the messages after the reported one ahead of it, or looks
// ahead at the files of those it has in its cache: files rewritten, replaced or deleted
// meanwhile are reported as they are when the walk reaches them, in order. A mailbox this
// size has a few; one of many thousands is watched, and what the threads found is trusted
// only while the watch has seen nothing change. The files of the large one are written
// straight into new/, as another Maildir tool would.
TEST_F(EnumerationTest, MessagesChangedAfterTheWalkReadAheadAreReportedAsTheyAreNow) {
    struct Row {
        const char* what;
        int total;
        bool cached;  // walked once before, so that the envelopes come from the cache
    };
    // The size is taken from the mailbox's own threshold, so the large rows stay above it if it
    // changes. The total is also passed as a 16-bit count, so it has to stay below 65536.
    const int large = static_cast<int>(postoffice::Mailbox::listingWorthWatching) + 100;
    const Row rows[] = {{"a few messages", 40, false},
                        {"a few messages, cached", 40, true},
                        {"a watched mailbox", large, false},
                        {"a watched mailbox, cached", large, true}};
    // The counter runs on over the rows, so no two files written by this test share a name.
    int delivered = 0;
    // Truncates and rewrites an existing file in place: the path stays the same while the content
    // changes.
    auto write = [](const std::string& path, const std::string& subject) {
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            << "To: Reader <reader@example.org>\r\nSubject: " << subject << "\r\n\r\nBody text.\n";
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The inbox is shared by the rows, so mail left by the row before is removed from both
        // folders first.
        for (const auto& folder : {"new", "cur"})
            for (const auto& file : std::filesystem::directory_iterator(maildir(login) / folder))
                std::filesystem::remove(file.path());
        if (row.total <= 40) {
            deliverNumbered(row.total);
        } else {
            for (int number = 1; number <= row.total; ++number) {
                // Starting at 100000 keeps the numbers at six digits, so that names sorted as text
                // are also in the order of the messages.
                std::string unique = std::to_string(100000 + ++delivered);
                write((maildir(login) / "new" / ("1700000000.M" + unique + "P1Q" + unique + ".tool")).string(),
                      "m" + std::to_string(number));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a listing settles once the folders are a tick old
        // A new container starts with an empty table; the old one still knows the messages just
        // deleted.
        ASSERT_EQ(VIMCLOSEMESSAGECONTAINER(container_), VIM_SUCCESS);
        ASSERT_EQ(VIMOPENMESSAGECONTAINER(&session_, nullptr, &container_), VIM_SUCCESS);
        // The listing is taken before any change, so that pathOf() can turn a message number,
        // counted from 1, into the path of its file.
        std::vector<postoffice::MessageEntry> listed = postOffice().mailbox(login).messages();
        ASSERT_EQ(listed.size(), static_cast<size_t>(row.total));
        auto pathOf = [&](int number) { return listed[static_cast<size_t>(number - 1)].path; };
        // One complete walk puts the envelopes into the cache. The container is then opened again
        // so that the walk under test starts with an empty table but a filled cache.
        if (row.cached) {
            VimReference whole{};
            ASSERT_EQ(listSubjects(container_, whole, 1, static_cast<uint16_t>(row.total)).subjects.size(),
                      static_cast<size_t>(row.total));
            ASSERT_EQ(VIMCLOSEMESSAGECONTAINER(container_), VIM_SUCCESS);
            ASSERT_EQ(VIMOPENMESSAGECONTAINER(&session_, nullptr, &container_), VIM_SUCCESS);
        }
        VimReference position{};
        // Reporting m1 starts the walk, and the work ahead on the later messages begins with it.
        // The changes below are made after a pause, so that they meet results that may already be
        // out of date.
        ASSERT_EQ(listSubjects(container_, position, 1, 1).subjects, (Subjects{"m1"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the threads take what they were given
        const int last = row.total;
        write(pathOf(5), "m5 rewritten in place");
        write(pathOf(last), "last rewritten in place");
        // This file is replaced instead of rewritten: the new text goes to a second file, which is
        // then renamed over the first. The path stays the same but belongs to another file.
        write(pathOf(9) + ".new", "x9");
        std::filesystem::rename(pathOf(9) + ".new", pathOf(9));
        std::filesystem::remove(pathOf(7));
        Subjects expected;
        // Starts at 2 because m1 has been reported already, and leaves out m7, whose file is gone.
        // For 40 messages that makes 38 subjects.
        for (int number = 2; number <= last; ++number)
            if (number != 7)
                expected.push_back(number == 5      ? "m5 rewritten in place"
                                   : number == 9    ? "x9"
                                   : number == last ? "last rewritten in place"
                                                    : "m" + std::to_string(number));
        // The count is at least the number of messages left, so one call has to reach the end, and
        // more must be 0.
        Listing listing = listSubjects(container_, position, 1, static_cast<uint16_t>(last));
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.subjects, expected);
        EXPECT_EQ(listing.more, 0);
    }
}

}  // namespace
