// VIMMATCHADDRESSBOOK and the entry references it hands out, on ann's personal book.
#include "address_book_fixture.h"

#include <set>

namespace {

using Names = std::vector<std::string>;

// Searches a book of six sorted entries, two of them with the same name, and checks both results
// of a match. One is a reference of the resolved kind, which the tests feed to other entry calls
// to see which entry it names. The other is a position of kind 1 that lies one past the match in
// the list. Both start out as the untouched value, so a failure that changes either is seen. Later
// tests plan failures of the name service and of allocations, and pass references that name
// nothing.
class Match : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        addPersonal("Alpha");
        addPersonal("alphabet");
        addPersonal("beta");
        addPersonal("dup", false, "first@example.org");
        addPersonal("dup", false, "second@example.org");
        addPersonal("gamma");
        openBook(VIM_AB_PRIVATE);
    }

    // Resets both results before the call, because a test may search many times and a value left
    // by an earlier success would hide a missing write.
    VimStatus match(const char* text, uint32_t type = VIM_AB_MATCH_NAME, uint32_t selector = VIM_AB_ATTR_NAME) {
        reference_ = untouched;
        position_ = untouched;
        return VIMMATCHADDRESSBOOK(book_, VimReference{}, nullptr, selector, text, type, &reference_, &position_);
    }

    // Uses EXPECT because a failing ASSERT returns without a value, which only a void function
    // allows.
    std::string addressOf(VimReference entry) {
        VimAddress address{};
        VimAttributeDescriptor descriptor{VIM_AB_ATTR_ADDRESS, sizeof address, &address};
        EXPECT_EQ(VIMGETABENTRYATTRIBUTES(book_, entry, nullptr, 1, &descriptor), VIM_SUCCESS);
        return address.value;
    }

    // Kind 7 is neither of the kinds a successful match gives, so this value cannot be mistaken
    // for a result.
    static constexpr VimReference untouched{7, 7};
    VimReference reference_{};
    VimReference position_{};
};

TEST_F(Match, Table) {
    // The index column below rests on this order. Alpha and alphabet stand first and both begin
    // with alp, so the prefix rows show which one wins.
    ASSERT_EQ(bookNames(), (Names{"Alpha", "alphabet", "beta", "dup", "dup", "gamma"}));
    struct Row {
        const char* name;
        uint32_t selector;
        uint32_t type;
        const char* text;
        VimStatus status;
        const char* found;  // the matched entry's name
        uint32_t index;     // the position's index: the match's index + 1
    };
    // beta is at index 2, so its position index is 3; gamma, the last entry at index 5, gives 6,
    // which is the end of the book. VIM_AB_MATCH_NAME needs the whole name, so alph finds nothing
    // although two names begin with it.
    const Row rows[] = {
        {"whole name in another case", VIM_AB_ATTR_NAME, VIM_AB_MATCH_NAME, "ALPHA", VIM_SUCCESS, "Alpha", 1},
        {"selector 73 alike", VIM_AB_ATTR_NAME_73, VIM_AB_MATCH_NAME, "ALPHA", VIM_SUCCESS, "Alpha", 1},
        {"a whole name is no prefix", VIM_AB_ATTR_NAME, VIM_AB_MATCH_NAME, "alph", VIM_NO_MATCH, nullptr, 0},
        {"three letters", VIM_AB_ATTR_NAME, VIM_AB_MATCH_PREFIX, "BET", VIM_SUCCESS, "beta", 3},
        {"three letters, selector 73", VIM_AB_ATTR_NAME_73, VIM_AB_MATCH_PREFIX, "BET", VIM_SUCCESS, "beta", 3},
        {"a prefix finds the first in list order", VIM_AB_ATTR_NAME, VIM_AB_MATCH_PREFIX, "alp", VIM_SUCCESS,
         "Alpha", 1},
        {"an empty prefix", VIM_AB_ATTR_NAME, VIM_AB_MATCH_PREFIX, "", VIM_SUCCESS, "Alpha", 1},
        {"the later of two", VIM_AB_ATTR_NAME, VIM_AB_MATCH_NAME, "gamma", VIM_SUCCESS, "gamma", 6},
        {"no such name", VIM_AB_ATTR_NAME, VIM_AB_MATCH_PREFIX, "zeta", VIM_NO_MATCH, nullptr, 0},
        {"a longer text than the name", VIM_AB_ATTR_NAME, VIM_AB_MATCH_PREFIX, "betamax", VIM_NO_MATCH, nullptr, 0},
        {"another selector", VIM_AB_ATTR_DISPLAY_NAME, VIM_AB_MATCH_NAME, "beta", VIM_INVALID_SELECTOR, nullptr, 0},
        {"another match type", VIM_AB_ATTR_NAME, 'X', "beta", VIM_INVALID_SELECTOR, nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(match(row.text, row.type, row.selector), row.status);
        // Failing rows have a null found, so they must skip the comparison at the end of the loop,
        // which would read it as a string.
        if (row.status != VIM_SUCCESS) {
            EXPECT_EQ(reference_, untouched);
            EXPECT_EQ(position_, untouched);
            continue;
        }
        EXPECT_EQ(reference_.kind, VIM_AB_REFERENCE_RESOLVED);
        EXPECT_EQ(position_, (VimReference{1, row.index}));
        EXPECT_EQ(nameOf(reference_), row.found);
    }
}

TEST_F(Match, DuplicatesGiveTheEarlierEntry) {
    ASSERT_EQ(match("DUP"), VIM_SUCCESS);
    // The two entries stand at indexes 3 and 4, so a position index of 4 means the first was
    // matched. Their names are equal, so only the address can confirm it.
    EXPECT_EQ(position_, (VimReference{1, 4}));
    EXPECT_EQ(addressOf(reference_), "first@example.org");
}

TEST_F(Match, ArgumentFaultsLeaveReferenceAndPosition) {
    // The match helper always passes its own book and results, so the rows with null arguments
    // call the function directly on these locals.
    VimReference reference = untouched, position = untouched;
    struct Row {
        const char* name;
        VimAddressBook* book;
        const char* text;
        VimReference* reference;
        VimReference* position;
        VimStatus status;
    };
    const Row rows[] = {{"no book", nullptr, "beta", &reference, &position, VIM_INVALID_OBJECT},
                        {"no text", book_, nullptr, &reference, &position, VIM_BAD_PARAM},
                        {"no reference", book_, "beta", nullptr, &position, VIM_BAD_PARAM},
                        {"no position", book_, "beta", &reference, nullptr, VIM_BAD_PARAM}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VIMMATCHADDRESSBOOK(row.book, VimReference{}, nullptr, VIM_AB_ATTR_NAME, row.text,
                                      VIM_AB_MATCH_NAME, row.reference, row.position),
                  row.status);
        EXPECT_EQ(reference, untouched);
        EXPECT_EQ(position, untouched);
    }
}

TEST_F(Match, NameServiceFailuresLeaveReferenceAndPosition) {
    // Fails placing the list and then fetching its entries, the two steps of reading the book.
    for (const char* call : {"NSSETFRACPOS", "NSGETENTRIES"}) {
        SCOPED_TRACE(call);
        MailHookFail(call, 1, NS_FAILURE);
        EXPECT_EQ(match("beta"), VIM_FAILURE);
        EXPECT_EQ(reference_, untouched);
        EXPECT_EQ(position_, untouched);
    }
    // The n-th allocation failing, for every n until the call succeeds: the name service's
    // blocks give VIM_FAILURE, the reference's copy VIM_INSUFFICIENT_MEMORY.
    std::set<VimStatus> seen;
    for (uint32_t n = 1;; ++n) {
        MailHookFailAllocation(n);
        VimStatus status = match("beta");
        // Cancels the plan before the status is looked at, so no failure stays armed when the loop
        // ends.
        MailHookReset();
        if (status == VIM_SUCCESS) break;
        // Bounds the loop, which would not end if the search never succeeded.
        ASSERT_LT(n, 100u);
        seen.insert(status);
        EXPECT_EQ(reference_, untouched);
        EXPECT_EQ(position_, untouched);
    }
    // Both statuses must have turned up, so the loop met failures while reading the list and while
    // keeping the copy.
    EXPECT_EQ(seen, (std::set<VimStatus>{VIM_FAILURE, VIM_INSUFFICIENT_MEMORY}));
}

// The reference names the book's own copy of the entry's record, whatever moves the list.
TEST_F(Match, AReferenceOutlivesListMovesAndManyOthers) {
    ASSERT_EQ(match("gamma"), VIM_SUCCESS);
    // Later matches overwrite reference_, so the first one is saved.
    const VimReference gamma = reference_;
    // Listing the names and looking up index 0 move the list away from gamma before the reference
    // is used.
    EXPECT_EQ(bookNames().size(), 6u);
    EXPECT_EQ(nameOf(VimReference{1, 0}), "Alpha");
    EXPECT_EQ(nameOf(gamma), "gamma");
    std::set<uint32_t> handles{gamma.index};
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(match(i % 2 == 0 ? "beta" : "Alpha"), VIM_SUCCESS);
        handles.insert(reference_.index);
    }
    // 300 searches and the one for gamma: each success gives a new handle, even for an entry found
    // before.
    EXPECT_EQ(handles.size(), 301u);
    EXPECT_EQ(nameOf(gamma), "gamma");
    // The last i is 299, which is odd, so the last search was for Alpha.
    EXPECT_EQ(nameOf(reference_), "Alpha");
}

TEST_F(Match, ReferencesThatNameNothing) {
    struct Row {
        const char* name;
        VimReference reference;
        const char* text;
        VimStatus status;
    };
    // Indexes run from 0 to 5, so 6 is the first past the end, and 0xFFFFFFFF is -1 when read as
    // signed. No match has been made in this test, so handle 1 was not given out. Kind 3 fails
    // although beta exists: a name does not stand in for an unknown kind.
    const Row rows[] = {{"kind 0 without a name", {0, 0}, nullptr, VIM_BAD_PARAM},
                        {"kind 0 of an unknown name", {0, 0}, "zeta", VIM_NO_MATCH},
                        {"kind 1 at the book's end", {1, 6}, nullptr, VIM_FAILURE},
                        {"kind 1 past it", {1, 600}, nullptr, VIM_FAILURE},
                        {"kind 1 negative", {1, 0xFFFFFFFF}, nullptr, VIM_FAILURE},
                        {"kind 2 never given", {2, 1}, nullptr, VIM_FAILURE},
                        {"kind 2 of handle 0", {2, 0}, nullptr, VIM_FAILURE},
                        {"kind 3", {3, 0}, "beta", VIM_FAILURE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // nameOf gives a failing status as text in angle brackets, so the comparison covers the
        // exact status.
        EXPECT_EQ(nameOf(row.reference, row.text), "<" + std::to_string(row.status) + ">");
        char note[] = "note";
        VimAttributeDescriptor text{VIM_AB_ATTR_FREE_TEXT, sizeof note, note};
        EXPECT_EQ(VIMSETABENTRYATTRIBUTES(book_, row.reference, row.text, 1, &text), row.status);
        EXPECT_EQ(VIMREMOVEADDRESSBOOKENTRY(book_, row.reference, row.text), row.status);
        // The member is a valid one, so the status must come from the reference that should name
        // the group.
        VimName member = memberCalled("beta");
        EXPECT_EQ(VIMADDGROUPMEMBER(book_, row.reference, row.text, &member), row.status);
    }
    // The removals in the loop must not have taken out an entry.
    EXPECT_EQ(bookNames().size(), 6u);
}

}  // namespace
