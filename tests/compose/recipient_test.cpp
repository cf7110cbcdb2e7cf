/*
 * Checks how recipients are added to a composed message: the mapping of classes, the order of
 * entries, empty and full-length values, the order of argument checks and what a failed allocation
 * does to the list. Most tests go through the fixture's addRecipient() and then look at
 * nRecipCount and lpRecips in the message content. The entries belong to the message, and the
 * array and its count change together, down to null and 0 after a failure.
 */
#include "compose_fixture.h"

#include <vector>

namespace {

struct ClassCase {
    uint32_t vimClass;
    VimStatus expected;
    ULONG mapiClass;  // written when expected is VIM_SUCCESS
};

TEST_F(ComposeTest, RecipientClassesMapToSimpleMapiClasses) {
    // 0 to 3 are the class numbers Simple MAPI itself uses (originator, to, cc, bcc). They are
    // refused here because callers have to pass the VIM selectors.
    const std::vector<ClassCase> cases = {
        {VIM_RECIPIENT_TO, VIM_SUCCESS, MAPI_TO},     {VIM_RECIPIENT_CC, VIM_SUCCESS, MAPI_CC},
        {VIM_RECIPIENT_BCC, VIM_SUCCESS, MAPI_BCC},   {0, VIM_INVALID_SELECTOR, 0},
        {1, VIM_INVALID_SELECTOR, 0},                 {2, VIM_INVALID_SELECTOR, 0},
        {3, VIM_INVALID_SELECTOR, 0},                 {98, VIM_INVALID_SELECTOR, 0},
        {0x10061, VIM_INVALID_SELECTOR, 0},           {0xFFFFFFFF, VIM_INVALID_SELECTOR, 0},
    };
    for (const ClassCase& row : cases) {
        SCOPED_TRACE(row.vimClass);
        // Accepted rows keep extending the same list, so every row is compared with the count just
        // before its own call.
        ULONG before = content().nRecipCount;
        EXPECT_EQ(addRecipient(row.vimClass, "Ann", "ann@example.org"), row.expected);
        if (row.expected != VIM_SUCCESS) {
            EXPECT_EQ(content().nRecipCount, before);
            continue;
        }
        ASSERT_EQ(content().nRecipCount, before + 1);
        EXPECT_EQ(content().lpRecips[before].ulRecipClass, row.mapiClass);
    }
}

TEST_F(ComposeTest, RecipientsAppendOneEntryEachInCallOrder) {
    ASSERT_EQ(addRecipient(VIM_RECIPIENT_TO, "Ann", "ann@example.org"), VIM_SUCCESS);
    ASSERT_EQ(addRecipient(VIM_RECIPIENT_CC, "Bob", "bob@example.org"), VIM_SUCCESS);
    ASSERT_EQ(addRecipient(VIM_RECIPIENT_BCC, "Carol", "carol@example.org"), VIM_SUCCESS);
    ASSERT_EQ(content().nRecipCount, 3u);
    const char* names[] = {"Ann", "Bob", "Carol"};
    const char* addresses[] = {"ann@example.org", "bob@example.org", "carol@example.org"};
    for (ULONG i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const MapiRecipDesc& entry = content().lpRecips[i];
        EXPECT_EQ(entry.ulReserved, 0u);
        // MAPI_TO, MAPI_CC and MAPI_BCC are 1, 2 and 3, so the entry at index 0 has class 1, and
        // so on in call order.
        EXPECT_EQ(entry.ulRecipClass, i + 1);
        EXPECT_STREQ(entry.lpszName, names[i]);
        EXPECT_STREQ(entry.lpszAddress, addresses[i]);
        EXPECT_EQ(entry.ulEIDSize, 0u);
        EXPECT_EQ(entry.lpEntryID, nullptr);
    }
}

TEST_F(ComposeTest, EmptyValuesAreStoredAsNullAndBothEmptyStillCounts) {
    EXPECT_EQ(addRecipient(VIM_RECIPIENT_TO, "", "ann@example.org"), VIM_SUCCESS);
    EXPECT_EQ(addRecipient(VIM_RECIPIENT_TO, "Bob", ""), VIM_SUCCESS);
    // With neither name nor address the status is VIM_NAME_NOT_FOUND, yet the entry is appended. A
    // caller can't take this status to mean that the list is unchanged.
    EXPECT_EQ(addRecipient(VIM_RECIPIENT_TO, "", ""), VIM_NAME_NOT_FOUND);
    ASSERT_EQ(content().nRecipCount, 3u);
    EXPECT_EQ(content().lpRecips[0].lpszName, nullptr);
    EXPECT_STREQ(content().lpRecips[0].lpszAddress, "ann@example.org");
    EXPECT_STREQ(content().lpRecips[1].lpszName, "Bob");
    EXPECT_EQ(content().lpRecips[1].lpszAddress, nullptr);
    EXPECT_EQ(content().lpRecips[2].lpszName, nullptr);
    EXPECT_EQ(content().lpRecips[2].lpszAddress, nullptr);
    EXPECT_EQ(content().lpRecips[2].ulRecipClass, MAPI_TO);
}

// A value that fills its whole field has no terminator there; it is read up to the end of
// the field, never beyond.
TEST_F(ComposeTest, ValuesAreReadWithinTheirFields) {
    VimRecipient recipient{};
    // Different fill letters show a read that runs from one field into the other. The stored
    // copies must have terminators of their own, since they are read as C strings of 1024
    // characters below.
    std::memset(recipient.name.value, 'n', sizeof recipient.name.value);
    std::memset(recipient.address.value, 'a', sizeof recipient.address.value);
    ASSERT_EQ(VIMSETMESSAGERECIPIENT(message_, VIM_RECIPIENT_TO, &recipient), VIM_SUCCESS);
    EXPECT_EQ(std::string(content().lpRecips[0].lpszName), std::string(1024, 'n'));
    EXPECT_EQ(std::string(content().lpRecips[0].lpszAddress), std::string(1024, 'a'));
}

TEST_F(ComposeTest, RecipientTestsTheHandleBeforeTheRecord) {
    // With both pointers null the handle decides the status. With a live handle, the null record
    // is reported even for the bad class 98, so the class is judged after the record.
    EXPECT_EQ(VIMSETMESSAGERECIPIENT(nullptr, VIM_RECIPIENT_TO, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMSETMESSAGERECIPIENT(message_, VIM_RECIPIENT_TO, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMSETMESSAGERECIPIENT(message_, 98, nullptr), VIM_BAD_PARAM);
    VimMessage hollow{0, nullptr, 0, nullptr};
    VimRecipient recipient = recipientOf("Ann", "ann@example.org");
    EXPECT_EQ(VIMSETMESSAGERECIPIENT(&hollow, VIM_RECIPIENT_TO, &recipient), VIM_INVALID_OBJECT);
    EXPECT_EQ(content().nRecipCount, 0u);
}

TEST(ReadFormRecipient, IsRefusedAndLeftUntouched) {
    StackReadMessage read;
    // The received entry is on the stack, so the refusal has to come before the list is grown or
    // released. The unchanged pointer and count below confirm that it does.
    MapiRecipDesc received{0, MAPI_TO, nullptr, nullptr, 0, nullptr};
    read.content.nRecipCount = 1;
    read.content.lpRecips = &received;
    VimRecipient recipient = recipientOf("Ann", "ann@example.org");
    EXPECT_EQ(VIMSETMESSAGERECIPIENT(&read.record, VIM_RECIPIENT_TO, &recipient), VIM_INVALID_OBJECT);
    EXPECT_EQ(read.content.nRecipCount, 1u);
    EXPECT_EQ(read.content.lpRecips, &received);
}

// The allocations of one addition: the array, the name, the address. Any failure empties
// the whole list, not only the new entry.
TEST_F(ComposeTest, FailedAllocationEmptiesTheRecipientList) {
    // A failed round leaves the list empty, so each round first builds two entries again. The
    // failure is armed after these, which makes number 1 the first allocation of the third
    // addition.
    for (uint32_t failing : {1u, 2u, 3u}) {
        SCOPED_TRACE(failing);
        ASSERT_EQ(addRecipient(VIM_RECIPIENT_TO, "Ann", "ann@example.org"), VIM_SUCCESS);
        ASSERT_EQ(addRecipient(VIM_RECIPIENT_CC, "Bob", "bob@example.org"), VIM_SUCCESS);
        MailHookFailAllocation(failing);
        EXPECT_EQ(addRecipient(VIM_RECIPIENT_BCC, "Carol", "carol@example.org"),
                  VIM_INSUFFICIENT_MEMORY);
        // Passing 0 switches the failure off; otherwise the additions of the next round could be
        // hit.
        MailHookFailAllocation(0);
        EXPECT_EQ(content().nRecipCount, 0u);
        EXPECT_EQ(content().lpRecips, nullptr);
    }
}

TEST_F(ComposeTest, FailedFirstAdditionLeavesNoList) {
    for (uint32_t failing : {1u, 2u, 3u}) {
        SCOPED_TRACE(failing);
        MailHookFailAllocation(failing);
        EXPECT_EQ(addRecipient(VIM_RECIPIENT_TO, "Ann", "ann@example.org"), VIM_INSUFFICIENT_MEMORY);
        MailHookFailAllocation(0);
        EXPECT_EQ(content().nRecipCount, 0u);
        EXPECT_EQ(content().lpRecips, nullptr);
    }
    // Three failed attempts leave the message usable, and the count of 1 shows that none of them
    // left an entry behind.
    EXPECT_EQ(addRecipient(VIM_RECIPIENT_TO, "Ann", "ann@example.org"), VIM_SUCCESS);
    EXPECT_EQ(content().nRecipCount, 1u);
}

}  // namespace
