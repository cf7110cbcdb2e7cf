// VIMENUMERATEADDRESSBOOKS over the post office: the public list, then ann's personal book.
#include "address_book_fixture.h"

#include <cstring>

namespace {

using BookList = AddressBookTest;

using Names = std::vector<std::string>;

// The position's index counts the books already passed: {1, 1} after the public list, {1, 2} after
// both. Passing the first position back resumes at the second book, and asking for 5 there yields
// the one left with more at 0.
TEST_F(BookList, FromTheStartThenContinued) {
    Listing first = listBooks(VimReference{}, 1, 1);
    EXPECT_EQ(first.status, VIM_SUCCESS);
    EXPECT_EQ(first.names, Names{publicBookName});
    EXPECT_EQ(first.more, 1);
    EXPECT_EQ(first.position, (VimReference{1, 1}));

    Listing rest = listBooks(first.position, 1, 5);
    EXPECT_EQ(rest.status, VIM_SUCCESS);
    EXPECT_EQ(rest.names, Names{personalBookName});
    EXPECT_EQ(rest.more, 0);
    EXPECT_EQ(rest.position, (VimReference{1, 2}));
}

// Even with no book delivered, the zero position is rewritten as {1, 0}, an explicit place before
// the first book.
TEST_F(BookList, CountZeroOnlyTellsWhetherBooksFollow) {
    Listing listing = listBooks(VimReference{}, 1, 0);
    EXPECT_EQ(listing.status, VIM_SUCCESS);
    EXPECT_EQ(listing.count, 0);
    EXPECT_EQ(listing.more, 1);
    EXPECT_EQ(listing.position, (VimReference{1, 0}));
}

// A skip of 2 needs a real position to count from; the zero reference is refused. From {1, 0} it
// lands on 0 + 2 = 2, the personal book, passing over the public list.
TEST_F(BookList, SkipTwoReturnsEverySecondBookAfterAPosition) {
    EXPECT_EQ(listBooks(VimReference{}, 2).status, VIM_BAD_PARAM);
    Listing listing = listBooks(VimReference{1, 0}, 2);
    EXPECT_EQ(listing.status, VIM_SUCCESS);
    EXPECT_EQ(listing.names, Names{personalBookName});
    EXPECT_EQ(listing.position, (VimReference{1, 2}));
}

// With two books, index 5 lies beyond the end. That is an empty success, not an error.
TEST_F(BookList, PastTheEndGivesNoBook) {
    Listing listing = listBooks(VimReference{1, 5});
    EXPECT_EQ(listing.status, VIM_SUCCESS);
    EXPECT_EQ(listing.count, 0);
    EXPECT_EQ(listing.more, 0);
}

// Each descriptor points to an array with one element per book, so index 0 belongs to the public
// list and index 1 to the personal book.
TEST_F(BookList, EveryBookAttribute) {
    char displayName[2][nameSize] = {};
    char name[2][nameSize] = {};
    uint32_t kind86[2] = {};
    uint32_t type[2] = {};
    VimAttributeDescriptor attributes[] = {
        {VIM_AB_ATTR_DISPLAY_NAME, nameSize, displayName},
        {VIM_AB_ATTR_NAME, nameSize, name},
        {VIM_AB_ATTR_86, 4, kind86},
        {VIM_AB_ATTR_TYPE, 4, type},
    };
    VimReference position{};
    // The 9 is a value the call would not return, so finding 0 afterwards proves that more was
    // written.
    uint16_t count = 2, more = 9;
    ASSERT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, 1, 4, attributes, &count, &more), VIM_SUCCESS);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(more, 0);
    EXPECT_STREQ(displayName[0], publicBookName);
    EXPECT_STREQ(name[1], personalBookName);
    EXPECT_EQ(kind86[1], 102u);
    EXPECT_EQ(type[0], VIM_TYPE_NAME);
}

// The descriptor says 8 bytes per element, yet the second book's value is expected in values[1],
// at byte 4. A stride of 8 would have put it in values[2], which must stay 0.
TEST_F(BookList, ValuesOfWideElementsLieFourBytesApart) {
    uint32_t values[4] = {};
    VimAttributeDescriptor wide{VIM_AB_ATTR_86, 8, values};
    VimReference position{};
    uint16_t count = 2, more = 0;
    ASSERT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, 1, 1, &wide, &count, &more), VIM_SUCCESS);
    EXPECT_EQ(values[0], 102u);
    EXPECT_EQ(values[1], 102u);
    EXPECT_EQ(values[2], 0u);
}

TEST_F(BookList, AttributeFaults) {
    // The public list comes first, and its name has 23 characters, so 24 bytes hold it with its
    // terminator and 23 are refused.
    const uint32_t fits = static_cast<uint32_t>(std::strlen(publicBookName) + 1);
    char buffer[nameSize] = {};
    const AttributeCase rows[] = {
        {"text exactly its length + 1", {VIM_AB_ATTR_NAME, fits, buffer}, VIM_SUCCESS},
        {"text one byte short", {VIM_AB_ATTR_DISPLAY_NAME, fits - 1, buffer}, VIM_BUF_TOO_SMALL},
        {"value in 3 bytes", {VIM_AB_ATTR_86, 3, buffer}, VIM_BUF_TOO_SMALL},
        {"type in 3 bytes", {VIM_AB_ATTR_TYPE, 3, buffer}, VIM_BUF_TOO_SMALL},
        {"selector not a book attribute", {VIM_AB_ATTR_ADDRESS, nameSize, buffer}, VIM_INVALID_SELECTOR},
        {"selector with high bits", {0x10000u | VIM_AB_ATTR_NAME, nameSize, buffer}, VIM_INVALID_SELECTOR},
        {"null buffer", {VIM_AB_ATTR_NAME, nameSize, nullptr}, VIM_BAD_PARAM},
    };
    // Each row asks for one book from the start. The count must still be 1 afterwards, whether the
    // row succeeds or fails.
    for (const AttributeCase& row : rows) {
        SCOPED_TRACE(row.name);
        VimReference position{};
        uint16_t count = 1, more = 0;
        EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, 1, 1, &row.descriptor, &count, &more), row.status);
        EXPECT_EQ(count, 1);
    }
}

// With every argument bad, the null session decides the status. The later calls each spoil one
// argument of a valid set; a null attribute pointer is refused even with an attribute count of 0,
// and so are skips of 0 and -1.
TEST_F(BookList, ArgumentFaults) {
    VimReference position{};
    uint16_t count = 1, more = 0;
    VimAttributeDescriptor none{};
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(session_, nullptr, 1, 0, &none, &count, &more), VIM_BAD_PARAM);
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, 1, 0, nullptr, &count, &more), VIM_BAD_PARAM);
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, 1, 0, &none, nullptr, &more), VIM_BAD_PARAM);
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, 1, 0, &none, &count, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, 0, 0, &none, &count, &more), VIM_BAD_PARAM);
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKS(session_, &position, -1, 0, &none, &count, &more), VIM_BAD_PARAM);
}

// Each row makes one name service call fail, with a start position that leads to that call: a
// listing continued from {1, 1} has to seek, while the others begin at the start.
TEST_F(BookList, NameServiceFailuresAndTheHierarchyIsAlwaysClosed) {
    struct Row {
        const char* call;
        VimReference position;
    };
    const Row rows[] = {
        {"NSOPENHIERARCHY", {}}, {"NSSETFRACPOS", {}}, {"NSLISTSEEK", {1, 1}}, {"NSGETENTRIES", {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Clears the failure and journal of the row before, so the counts belong to this row
        // alone.
        MailHookReset();
        MailHookStartJournal();
        MailHookFail(row.call, 1, NS_FAILURE);
        EXPECT_EQ(listBooks(row.position).status, VIM_FAILURE);
        // The journal also records an open that fails. Such an open leaves no list to close, so 1
        // - 1 = 0 closes are expected; in the other rows closes must equal opens.
        EXPECT_EQ(MailHookJournalCount("NSCLOSELIST"), MailHookJournalCount("NSOPENHIERARCHY") -
                                                           (std::strcmp(row.call, "NSOPENHIERARCHY") == 0 ? 1 : 0));
    }
    // The last row's failure must be cleared before the successful listing, which has to open and
    // close the hierarchy exactly once.
    MailHookReset();
    MailHookStartJournal();
    EXPECT_EQ(listBooks(VimReference{}).status, VIM_SUCCESS);
    EXPECT_EQ(MailHookJournalCount("NSOPENHIERARCHY"), 1u);
    EXPECT_EQ(MailHookJournalCount("NSCLOSELIST"), 1u);
}

}  // namespace
