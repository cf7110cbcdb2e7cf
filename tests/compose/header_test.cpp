/*
 * Sets header attributes on composed and received messages, then compares the returned status with
 * the subject the content holds afterwards. The tables run their rows on one message, so each row
 * meets the subject left by the one before. Pointers are compared as well as characters, which
 * shows whether a block was replaced even when the text is equal. One test makes the allocation
 * fail and then repeats the call on the same message.
 */
#include "compose_fixture.h"

#include <vector>

namespace {

struct AttributeCase {
    uint32_t attribute;
    VimStatus expected;
};

// Every attribute but the subject leaves the subject as it was.
TEST_F(ComposeTest, HeaderAttributesAreSetIgnoredRefusedOrUnlisted) {
    // These three are accepted without effect; the next group is known but refused, and the last
    // is not known at all. 0x10047 is 71 and 0x1005B is 91 with a high bit set, so the whole
    // 32-bit value has to match.
    std::vector<AttributeCase> cases = {{71, VIM_SUCCESS}, {79, VIM_SUCCESS}, {81, VIM_SUCCESS}};
    for (uint32_t refused : {15, 21, 23, 24, 25, 27, 40, 42, 59, 60, 78, 82, 84})
        cases.push_back({refused, VIM_NOT_SUPPORTED});
    for (uint32_t unlisted : {0u, 1u, 90u, 92u, 0x1005Bu, 0x10047u, 0xFFFFFFFFu})
        cases.push_back({unlisted, VIM_INVALID_SELECTOR});
    ASSERT_EQ(VIMSETMESSAGEHEADER(message_, VIM_HEADER_SUBJECT, 6, "Before"), VIM_SUCCESS);
    char* subjectBlock = content().lpszSubject;
    for (const AttributeCase& row : cases) {
        SCOPED_TRACE(row.attribute);
        EXPECT_EQ(VIMSETMESSAGEHEADER(message_, row.attribute, 5, "After"), row.expected);
        EXPECT_EQ(content().lpszSubject, subjectBlock);
        EXPECT_STREQ(content().lpszSubject, "Before");
    }
}

struct SubjectCase {
    const char* text;
    uint16_t size;
    const char* stored;
};

TEST_F(ComposeTest, SubjectTakesAtMostSizeCharactersAndIsAlwaysTerminated) {
    // The copy ends at the given size or at the terminator, whichever comes first: "Hello" with 3
    // gives "Hel", "Hi" with 10 gives "Hi". A size of 0 stores an empty subject, not an absent
    // one.
    const std::vector<SubjectCase> cases = {
        {"Hello", 5, "Hello"}, {"Hello", 3, "Hel"}, {"Hello", 0, ""},
        {"Hi", 10, "Hi"},      {"", 4, ""},          {"Second", 6, "Second"},
    };
    for (const SubjectCase& row : cases) {
        SCOPED_TRACE(std::string(row.text) + " / " + std::to_string(row.size));
        EXPECT_EQ(VIMSETMESSAGEHEADER(message_, VIM_HEADER_SUBJECT, row.size, row.text), VIM_SUCCESS);
        ASSERT_NE(content().lpszSubject, nullptr);
        EXPECT_STREQ(content().lpszSubject, row.stored);
    }
}

TEST_F(ComposeTest, HeaderTestsTheBufferBeforeTheHandle) {
    EXPECT_EQ(VIMSETMESSAGEHEADER(nullptr, VIM_HEADER_SUBJECT, 1, nullptr), VIM_BAD_PARAM);
    // Even an attribute that is accepted without effect needs a buffer.
    EXPECT_EQ(VIMSETMESSAGEHEADER(message_, 71, 1, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMSETMESSAGEHEADER(nullptr, VIM_HEADER_SUBJECT, 1, "x"), VIM_INVALID_OBJECT);
    VimMessage hollow{0, nullptr, 0, nullptr};
    EXPECT_EQ(VIMSETMESSAGEHEADER(&hollow, VIM_HEADER_SUBJECT, 1, "x"), VIM_INVALID_OBJECT);
}

TEST(ReadFormHeader, IsRefusedAndLeftUntouched) {
    StackReadMessage read;
    char subject[] = "Received";
    read.content.lpszSubject = subject;
    // For a composed message these would give three different answers; here all give the same one,
    // so the kind of message is tested before the attribute.
    for (uint32_t attribute : {91u, 71u, 15u, 92u}) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(VIMSETMESSAGEHEADER(&read.record, attribute, 3, "New"), VIM_INVALID_OBJECT);
        EXPECT_EQ(read.content.lpszSubject, subject);
        EXPECT_STREQ(subject, "Received");
    }
}

TEST_F(ComposeTest, FailedSubjectAllocationLeavesNoSubject) {
    ASSERT_EQ(VIMSETMESSAGEHEADER(message_, VIM_HEADER_SUBJECT, 3, "Old"), VIM_SUCCESS);
    MailHookFailAllocation(1);
    EXPECT_EQ(VIMSETMESSAGEHEADER(message_, VIM_HEADER_SUBJECT, 3, "New"), VIM_INSUFFICIENT_MEMORY);
    // The old subject is gone although the new one could not be stored. The null pointer leaves
    // the message fit for another attempt and for closing.
    EXPECT_EQ(content().lpszSubject, nullptr);
    // Succeeds without switching the failure off, since that was used up by the call before.
    EXPECT_EQ(VIMSETMESSAGEHEADER(message_, VIM_HEADER_SUBJECT, 3, "New"), VIM_SUCCESS);
    EXPECT_STREQ(content().lpszSubject, "New");
}

}  // namespace
