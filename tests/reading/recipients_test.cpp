/*
 * Walks the recipients of a message by class and checks what each enumeration call delivers and
 * how it leaves its position, count and more flag. The recipient list is built in memory, and most
 * output buffers are filled with a marker byte first, so that untouched elements show. The
 * position indexes the whole list, whatever class is asked for, and names the next entry to look
 * at; passing it back unchanged continues the walk. Failures are expected to leave it on the
 * recipient that could not be delivered.
 */
#include "reading/read_message_fixture.h"

#include <cstring>

namespace {

using Names = std::vector<std::string>;

class RecipientsTest : public ReadMessageTest {
protected:
    // Gives the message recipients of the classes given, named as given, each with an
    // address made from its name.
    void setRecipients(const std::vector<std::pair<ULONG, std::string>>& recipients) {
        // The old descriptors point into these strings, so they are stale until the list is
        // rebuilt below.
        names_.clear();
        addresses_.clear();
        for (const auto& [mapiClass, name] : recipients) {
            names_.push_back(name);
            addresses_.push_back(name.substr(0, 8) + "@example.org");
        }
        // Filled in a second pass, once names_ and addresses_ have stopped growing; a pointer
        // taken while they grow could dangle.
        recipients_.clear();
        for (size_t index = 0; index < recipients.size(); ++index)
            recipients_.push_back(MapiRecipDesc{0, recipients[index].first, names_[index].data(),
                                                addresses_[index].data(), 0, nullptr});
        content_.nRecipCount = static_cast<ULONG>(recipients_.size());
        content_.lpRecips = recipients_.data();
    }
    // count recipients of class To named r0, r1, ...
    void setToRecipients(int count) {
        std::vector<std::pair<ULONG, std::string>> recipients;
        for (int index = 0; index < count; ++index) recipients.emplace_back(MAPI_TO, "r" + std::to_string(index));
        setRecipients(recipients);
    }

    // What one call reported, beside what it really wrote, so that the two can be compared.
    struct Walk {
        VimStatus status;
        // Goes in as the room in elements and comes back as the number delivered.
        uint16_t count;
        uint16_t more;
        Names names;  // the names delivered, read from elements of 64 bytes
    };
    Walk walk(uint32_t recipientClass, VimReference& position, int32_t skip, uint16_t room) {
        // The extra byte keeps the buffer pointer non-null when room is 0.
        std::vector<char> names(size_t{room} * nameSize + 1, '\x7f');
        VimAttributeDescriptor descriptor{VIM_RECIPIENT_ATTR_NAME, nameSize, names.data()};
        Walk result{};
        result.count = room;
        // Neither 0 nor 1, so a flag that was not written shows.
        result.more = 9;
        result.status =
            VIMENUMERATEMESSAGERECIPIENTS(message(), recipientClass, &position, skip, 1, &descriptor, &result.count,
                                          &result.more);
        // Stops at the first element still holding the marker and ignores the reported count, so a
        // wrong count cannot hide behind matching names. A delivered empty name would start with a
        // zero byte and still be collected.
        for (uint16_t index = 0; index < room && names[size_t{index} * nameSize] != '\x7f'; ++index)
            result.names.emplace_back(&names[size_t{index} * nameSize]);
        return result;
    }

    static constexpr uint32_t nameSize = 64;
    // Hides the field of the same name in the base class, which holds attachment names; attach
    // goes on using that one.
    std::vector<std::string> names_;
    std::vector<std::string> addresses_;
    std::vector<MapiRecipDesc> recipients_;
};

TEST_F(RecipientsTest, Walks) {
    struct Call {
        int32_t skip;
        uint16_t room;
        uint16_t count;
        uint16_t more;
        Names names;
        // The index expected in the position once the call has returned.
        uint32_t indexAfter;
    };
    struct Row {
        const char* name;
        int recipients;
        VimReference position;
        std::vector<Call> calls;  // made one after the other with the same position
    };
    // A skip of n delivers every nth recipient, counting from the entry at the index itself.
    // Stride 3 from 0 over seven passes r0 and r1, delivers r2, passes r3 and r4, delivers r5,
    // then passes r6 and ends at 7. Stride -2 from 4 passes r4, delivers r3, passes r2, delivers
    // r1, passes r0 and wraps to 0xFFFFFFFF. A walk that has run off either end delivers nothing
    // more and leaves the index alone, so 5 in a list of two stays 5.
    const Row rows[] = {
        {"three in two calls", 3, {0, 0}, {{1, 2, 2, 1, {"r0", "r1"}, 2}, {1, 2, 1, 0, {"r2"}, 3}}},
        {"none", 0, {0, 0}, {{1, 4, 0, 0, {}, 0}}},
        {"backwards from 2", 3, {1, 2}, {{-1, 5, 3, 0, {"r2", "r1", "r0"}, 0xFFFFFFFFu}, {-1, 5, 0, 0, {}, 0xFFFFFFFFu}}},
        {"stride 3 over seven", 7, {1, 0}, {{3, 5, 2, 0, {"r2", "r5"}, 7}}},
        {"stride 2 backwards", 5, {1, 4}, {{-2, 5, 2, 0, {"r3", "r1"}, 0xFFFFFFFFu}}},
        {"room for none", 2, {0, 0}, {{1, 0, 0, 1, {}, 0}}},
        {"past the end", 2, {1, 5}, {{1, 3, 0, 0, {}, 5}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setToRecipients(row.recipients);
        VimReference position = row.position;
        for (const Call& call : row.calls) {
            Walk result = walk(VIM_RECIPIENT_TO, position, call.skip, call.room);
            EXPECT_EQ(result.status, VIM_SUCCESS);
            EXPECT_EQ(result.count, call.count);
            EXPECT_EQ(result.more, call.more);
            EXPECT_EQ(result.names, call.names);
            EXPECT_EQ(position.index, call.indexAfter);
            // Only the index moves. In the first row the kind is still 0 when the second call
            // begins, and the walk nevertheless goes on from index 2.
            EXPECT_EQ(position.kind, row.position.kind);
        }
    }
}

TEST_F(RecipientsTest, OnlyTheClassAskedForCountsAgainstTheSkip) {
    // List indexes run from 0 for to-a to 6 for orig-g, and the expectations below count in them.
    setRecipients({{MAPI_TO, "to-a"}, {MAPI_CC, "cc-b"}, {MAPI_TO, "to-c"}, {MAPI_CC, "cc-d"},
                   {MAPI_BCC, "bcc-e"}, {MAPI_TO, "to-f"}, {MAPI_ORIG, "orig-g"}});
    struct Row {
        uint32_t recipientClass;
        VimReference position;
        int32_t skip;
        uint16_t room;
        Names names;
        uint16_t more;
        uint32_t indexAfter;
    };
    // Entries of other classes move the index but do not use up the skip. With To and skip 2 from
    // 0, to-a is passed and to-c delivered; to-f is then the first of the next pair, and the list
    // ends at 7. The second CC walk starts at 2, passes to-c, delivers cc-d and stops at 4. Its
    // more flag is 1 because the room ran out, although no further CC recipient follows.
    const Row rows[] = {
        {VIM_RECIPIENT_TO, {0, 0}, 1, 5, {"to-a", "to-c", "to-f"}, 0, 7},
        {VIM_RECIPIENT_CC, {0, 0}, 1, 5, {"cc-b", "cc-d"}, 0, 7},
        {VIM_RECIPIENT_BCC, {0, 0}, 1, 5, {"bcc-e"}, 0, 7},
        {VIM_RECIPIENT_TO, {1, 0}, 2, 5, {"to-c"}, 0, 7},
        // The position indexes the whole list: a later call goes on after cc-b.
        {VIM_RECIPIENT_CC, {0, 0}, 1, 1, {"cc-b"}, 1, 2},
        {VIM_RECIPIENT_CC, {1, 2}, 1, 1, {"cc-d"}, 1, 4},
        {VIM_RECIPIENT_TO, {1, 6}, -1, 5, {"to-f", "to-c", "to-a"}, 0, 0xFFFFFFFFu},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.recipientClass) + " from " + std::to_string(row.position.index));
        VimReference position = row.position;
        Walk result = walk(row.recipientClass, position, row.skip, row.room);
        EXPECT_EQ(result.status, VIM_SUCCESS);
        EXPECT_EQ(result.names, row.names);
        EXPECT_EQ(result.more, row.more);
        EXPECT_EQ(position.index, row.indexAfter);
    }
}

TEST_F(RecipientsTest, NamesAndRecordsAtTheirStrides) {
    std::string longName(1500, 'n');
    setRecipients({{MAPI_TO, "Ann Example"}, {MAPI_TO, longName}});
    // A recipient without an address; its record is expected to carry an empty text instead.
    recipients_[1].lpszAddress = nullptr;
    std::vector<char> names(2 * 64, '\x7f');
    // The 16 spare bytes keep the marker and show whether anything was written behind the second
    // record.
    std::vector<char> records(2 * sizeof(VimRecipient) + 16, '\x7f');
    VimAttributeDescriptor descriptors[] = {
        {VIM_RECIPIENT_ATTR_NAME, 64, names.data()},
        {VIM_RECIPIENT_ATTR_RECIPIENT, sizeof(VimRecipient) + 16, records.data()},
    };
    // The long name needs a larger element: only the records are asked for both.
    VimReference position{};
    uint16_t count = 2;
    uint16_t more = 9;
    EXPECT_EQ(VIMENUMERATEMESSAGERECIPIENTS(message(), VIM_RECIPIENT_TO, &position, 1, 2, descriptors, &count, &more),
              VIM_BUF_TOO_SMALL);
    // The first recipient was delivered, and the position rests on the second, the one that did
    // not fit. Count and more keep the values they had before the call, so after a failure only
    // the position tells how far the walk came.
    EXPECT_EQ(position.index, 1u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(more, 9);
    EXPECT_STREQ(&names[0], "Ann Example");
    EXPECT_EQ(names[64], '\x7f');

    // Starts over, as the failed call left the position on the second recipient. The count is
    // still 2, so there is room for both.
    position = VimReference{};
    ASSERT_EQ(VIMENUMERATEMESSAGERECIPIENTS(message(), VIM_RECIPIENT_TO, &position, 1, 1, &descriptors[1], &count,
                                            &more),
              VIM_SUCCESS);
    // Both recipients were delivered, yet more is 1: a call that fills its room stops before it
    // notices the end of the list.
    EXPECT_EQ(more, 1);
    VimRecipient first;
    VimRecipient second;
    // Copied out because a buffer of plain characters need not be aligned for the structure.
    std::memcpy(&first, records.data(), sizeof first);
    // Records follow each other at the size of the structure, even though the descriptor states 16
    // bytes more. Names, by contrast, are spaced by the size their descriptor gives.
    std::memcpy(&second, records.data() + sizeof(VimRecipient), sizeof second);
    EXPECT_EQ(first.type, VIM_TYPE_RECIPIENT);
    EXPECT_EQ(first.name.type, VIM_TYPE_NAME);
    EXPECT_STREQ(first.name.addressType, "MAPI");
    EXPECT_STREQ(first.name.value, "Ann Example");
    EXPECT_EQ(first.address.type, VIM_TYPE_NAME);
    EXPECT_STREQ(first.address.value, "Ann Exam@example.org");
    // A record cuts an overlong name to 1023 characters and a terminator, where the plain name
    // attribute refuses it with VIM_BUF_TOO_SMALL.
    EXPECT_EQ(std::string(second.name.value), longName.substr(0, 1023));
    EXPECT_STREQ(second.address.value, "");
    EXPECT_EQ(records[2 * sizeof(VimRecipient)], '\x7f');
}

TEST_F(RecipientsTest, TwoDescriptorsEachAtItsStride) {
    setToRecipients(2);
    std::vector<char> names(2 * 64, '\x7f');
    // Real structures this time, so the fields can be read in place without copying.
    std::vector<VimRecipient> records(2);
    VimAttributeDescriptor descriptors[] = {
        {VIM_RECIPIENT_ATTR_NAME, 64, names.data()},
        {VIM_RECIPIENT_ATTR_RECIPIENT, sizeof(VimRecipient), records.data()},
    };
    VimReference position{};
    uint16_t count = 2;
    uint16_t more = 9;
    ASSERT_EQ(VIMENUMERATEMESSAGERECIPIENTS(message(), VIM_RECIPIENT_TO, &position, 1, 2, descriptors, &count, &more),
              VIM_SUCCESS);
    EXPECT_STREQ(&names[0], "r0");
    EXPECT_STREQ(&names[64], "r1");
    EXPECT_STREQ(records[0].name.value, "r0");
    EXPECT_STREQ(records[1].name.value, "r1");
    EXPECT_STREQ(records[1].address.value, "r1@example.org");
}

TEST_F(RecipientsTest, AFailedRecipientKeepsThePositionOnIt) {
    // 64 characters need 65 bytes with the terminator, one more than an element holds.
    std::string name64(64, 'x');
    setRecipients({{MAPI_TO, "ok"}, {MAPI_TO, name64}, {MAPI_TO, "after"}});
    recipients_[2].lpszName = nullptr;
    std::vector<char> names(3 * 64, '\x7f');
    std::vector<char> spare(3 * 64, '\x7f');
    struct Row {
        const char* name;
        VimAttributeDescriptor second;  // after a name descriptor of 64-byte elements
        VimReference position;
        VimStatus expected;
        uint16_t countAfter;
        uint32_t indexAfter;
    };
    // The index shows which recipient failed. In the first row \"ok\" fits and is delivered, so
    // the walk halts at 1; a null buffer or a record element one byte short already fails at 0. An
    // unknown selector is the one failure here that sets the count to 0; the others leave it at 3.
    // It too leaves the index where it was, 0 or 2.
    const Row rows[] = {
        {"a 64-character name in 64 bytes", {VIM_RECIPIENT_ATTR_NAME, 64, spare.data()}, {0, 0}, VIM_BUF_TOO_SMALL,
         3, 1},
        {"a null buffer", {VIM_RECIPIENT_ATTR_NAME, 64, nullptr}, {0, 0}, VIM_BAD_PARAM, 3, 0},
        {"an unknown selector", {54, 64, spare.data()}, {0, 0}, VIM_INVALID_SELECTOR, 0, 0},
        {"an unknown selector further on", {54, 64, spare.data()}, {1, 2}, VIM_INVALID_SELECTOR, 0, 2},
        {"a record in less than 2316 bytes", {VIM_RECIPIENT_ATTR_RECIPIENT, 2315, spare.data()}, {0, 0},
         VIM_BUF_TOO_SMALL, 3, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VimAttributeDescriptor descriptors[] = {{VIM_RECIPIENT_ATTR_NAME, 64, names.data()}, row.second};
        VimReference position = row.position;
        // Set afresh for each row, because an unknown selector overwrites it.
        uint16_t count = 3;
        uint16_t more = 9;
        EXPECT_EQ(VIMENUMERATEMESSAGERECIPIENTS(message(), VIM_RECIPIENT_TO, &position, 1, 2, descriptors, &count,
                                                &more),
                  row.expected);
        EXPECT_EQ(count, row.countAfter);
        EXPECT_EQ(position.index, row.indexAfter);
        EXPECT_EQ(more, 9);
    }
    // An absent name is the empty text, which fits one byte.
    VimReference position{1, 2};
    // The position above starts on the last recipient, whose name was set to null.
    uint16_t count = 1;
    uint16_t more = 9;
    VimAttributeDescriptor one{VIM_RECIPIENT_ATTR_NAME, 1, names.data()};
    EXPECT_EQ(VIMENUMERATEMESSAGERECIPIENTS(message(), VIM_RECIPIENT_TO, &position, 1, 1, &one, &count, &more),
              VIM_SUCCESS);
    EXPECT_EQ(names[0], '\0');
}

TEST_F(RecipientsTest, ArgumentsAreCheckedInOrder) {
    setToRecipients(1);
    VimReference start{};
    VimReference known{1, 0};
    uint16_t count = 1;
    uint16_t more = 9;
    char name[8];
    VimAttributeDescriptor descriptor{VIM_RECIPIENT_ATTR_NAME, sizeof name, name};
    // A message record without content is refused just like a null one.
    VimMessage hollow{1, nullptr, vimbridge::fromMailSystem, nullptr};
    struct Row {
        const char* name;
        VimMessage* message;
        uint32_t recipientClass;
        VimReference* position;
        int32_t skip;
        const VimAttributeDescriptor* descriptors;
        uint16_t* count;
        uint16_t* more;
        VimStatus expected;
    };
    // Rows carry later faults as well, so each status proves which check comes first: the object,
    // then the pointers, then the class, then the skip. \"null position\" has a bad class and skip
    // 0 too, yet reports the pointer. Adding 0x100 to a valid class would pass if only the low 8
    // bits were compared. Skip 0 is refused even from a known position, and a position of kind 0
    // accepts no skip but 1.
    const Row rows[] = {
        {"null message", nullptr, 11, nullptr, 0, nullptr, nullptr, nullptr, VIM_INVALID_OBJECT},
        {"hollow message", &hollow, 11, nullptr, 0, nullptr, nullptr, nullptr, VIM_INVALID_OBJECT},
        {"null position", message(), 11, nullptr, 0, &descriptor, &count, &more, VIM_BAD_PARAM},
        {"null descriptors", message(), 11, &start, 0, nullptr, &count, &more, VIM_BAD_PARAM},
        {"null count", message(), 11, &start, 0, &descriptor, nullptr, &more, VIM_BAD_PARAM},
        {"null more", message(), 11, &start, 0, &descriptor, &count, nullptr, VIM_BAD_PARAM},
        {"class 11", message(), 11, &start, 0, &descriptor, &count, &more, VIM_INVALID_SELECTOR},
        {"class 97 in the low bits only", message(), 0x100u + VIM_RECIPIENT_TO, &start, 1, &descriptor, &count,
         &more, VIM_INVALID_SELECTOR},
        {"skip 0", message(), VIM_RECIPIENT_TO, &known, 0, &descriptor, &count, &more, VIM_BAD_PARAM},
        {"start with skip -1", message(), VIM_RECIPIENT_TO, &start, -1, &descriptor, &count, &more, VIM_BAD_PARAM},
        {"start with skip 2", message(), VIM_RECIPIENT_TO, &start, 2, &descriptor, &count, &more, VIM_BAD_PARAM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VIMENUMERATEMESSAGERECIPIENTS(row.message, row.recipientClass, row.position, row.skip, 1,
                                                row.descriptors, row.count, row.more),
                  row.expected);
        // A refused call leaves the caller's variables as they were, so the next row can use them
        // again.
        EXPECT_EQ(count, 1);
        EXPECT_EQ(more, 9);
        EXPECT_EQ(start.index, 0u);
        EXPECT_EQ(known.index, 0u);
    }
}

TEST_F(RecipientsTest, AComposedMessageIsWalkedAlike) {
    VimSession session{};
    VimMessage* composed = nullptr;
    ASSERT_EQ(VIMCREATEMESSAGE(&session, VIM_TYPE_MAIL, &composed), VIM_SUCCESS);
    // Zeroed first, so that the fields not set below hold no stray values.
    VimRecipient recipient{};
    std::strcpy(recipient.name.value, "Carol");
    std::strcpy(recipient.address.value, "carol@example.org");
    ASSERT_EQ(VIMSETMESSAGERECIPIENT(composed, VIM_RECIPIENT_CC, &recipient), VIM_SUCCESS);
    char name[16] = "";
    VimAttributeDescriptor descriptor{VIM_RECIPIENT_ATTR_NAME, sizeof name, name};
    VimReference position{};
    // Room for two with one recipient present, so the count has to come back lowered to 1.
    uint16_t count = 2;
    uint16_t more = 9;
    EXPECT_EQ(VIMENUMERATEMESSAGERECIPIENTS(composed, VIM_RECIPIENT_CC, &position, 1, 1, &descriptor, &count, &more),
              VIM_SUCCESS);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(name, "Carol");
    // This message was allocated by the create call and must be closed, unlike the fixture's own
    // record.
    EXPECT_EQ(VIMCLOSEMESSAGE(composed), VIM_SUCCESS);
}

TEST(NestedAndSigned, AreNotOffered) {
    // Null arguments get the same answer, so the refusal comes before any check of them.
    EXPECT_EQ(VIMOPENNESTEDMESSAGE(nullptr, VimReference{}, 0, nullptr), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMVERIFYMESSAGESIGNATURE(nullptr, nullptr), VIM_NOT_SUPPORTED);
    // Markers that must survive the calls: an unsupported call writes no result. The pointer is
    // never dereferenced.
    VimMessage* nested = reinterpret_cast<VimMessage*>(0x1);
    uint16_t verified = 7;
    EXPECT_EQ(VIMOPENNESTEDMESSAGE(nullptr, VimReference{1, 0}, 0, &nested), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMVERIFYMESSAGESIGNATURE(nullptr, &verified), VIM_NOT_SUPPORTED);
    EXPECT_EQ(nested, reinterpret_cast<VimMessage*>(0x1));
    EXPECT_EQ(verified, 7);
}

}  // namespace
