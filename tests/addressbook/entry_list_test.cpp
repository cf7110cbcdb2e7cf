// VIMENUMERATEADDRESSBOOKENTRIES on ann's personal book, which alternates users and groups.
#include "address_book_fixture.h"
#include "addressbook/address_book_record.h"

#include <cstring>

namespace {

using Names = std::vector<std::string>;

// Fills the book with five entries whose sorted order gives indexes 0 to 4: users at the even ones
// and groups at the odd ones. The expected positions, filters and types in the tests below all
// follow from that pattern. The capital B checks in passing that case does not affect the order.
class EntryList : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        addPersonal("a-user", false, "a@elsewhere.example");
        addPersonal("B-group", true);
        addPersonal("c-user", false, "c@elsewhere.example");
        addPersonal("d-group", true);
        // This user is stored without an address.
        addPersonal("e-user");
        openBook(VIM_AB_PRIVATE);
    }

    // A call whose attribute fails must leave position and count as they were.
    void expectAttributeFault(const VimAttributeDescriptor& descriptor, VimStatus expected) {
        // Listing from {1, 1} goes forward to index 2, so the entry whose attribute is asked for
        // is "c-user". Callers choose their buffer sizes to suit that name and address.
        VimReference position{1, 1};
        // The more flag starts at 7 so that the 0 expected afterwards must have been written by
        // the call.
        uint16_t count = 3, more = 7;
        EXPECT_EQ(VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &position, 1, 1, &descriptor,
                                                 &count, VIM_AB_ENTRY_ALL, nullptr, &more),
                  expected);
        EXPECT_EQ(position, (VimReference{1, 1}));
        EXPECT_EQ(count, 3);
        EXPECT_EQ(more, 0);
    }
};

// An entry's place in this list is also its index in the book.
const Names all{"a-user", "B-group", "c-user", "d-group", "e-user"};

TEST_F(EntryList, ForwardsFromTheStartAndContinued) {
    // A zero reference starts before the first entry. The position handed back holds the index of
    // the last entry returned, so two entries give {1, 1}, and passing that in continues with
    // index 2.
    Listing first = listEntries(VimReference{}, 1, 2);
    EXPECT_EQ(first.status, VIM_SUCCESS);
    EXPECT_EQ(first.names, (Names{"a-user", "B-group"}));
    EXPECT_EQ(first.more, 1);
    EXPECT_EQ(first.position, (VimReference{1, 1}));

    Listing second = listEntries(first.position, 1, 2);
    EXPECT_EQ(second.names, (Names{"c-user", "d-group"}));
    EXPECT_EQ(second.more, 1);
    EXPECT_EQ(second.position, (VimReference{1, 3}));

    // Two are asked for but only index 4 is left. The shorter result is still a success, and more
    // drops to 0.
    Listing last = listEntries(second.position, 1, 2);
    EXPECT_EQ(last.status, VIM_SUCCESS);
    EXPECT_EQ(last.names, Names{"e-user"});
    EXPECT_EQ(last.more, 0);
    EXPECT_EQ(last.position, (VimReference{1, 4}));
}

TEST_F(EntryList, NamesAreOrderedFoldedToLowerCaseThenExactly) {
    // The book is closed while the names are added and opened again after, so the list under test
    // is one opened with all of them stored.
    ASSERT_EQ(VIMCLOSEADDRESSBOOK(book_), VIM_SUCCESS);
    book_ = nullptr;
    for (const char* name : {"zed", "\xc3\x89mile", "alice", "Zed", "bob", "Alice"}) addPersonal(name, false);
    openBook(VIM_AB_PRIVATE);
    // There is room for 16, and the five entries of the fixture plus these six make 11. Names
    // equal after folding are ordered by their bytes, so "Alice" comes before "alice" and "Zed"
    // before "zed".
    Listing listing = listEntries(VimReference{}, 1, 16);
    ASSERT_EQ(listing.status, VIM_SUCCESS);
    // Bytes above ASCII order as the signed characters they are, before every letter.
    EXPECT_EQ(listing.names, (Names{"\xc3\x89mile", "a-user", "Alice", "alice", "B-group", "bob", "c-user", "d-group",
                                    "e-user", "Zed", "zed"}));
}

TEST_F(EntryList, BackwardsFromTheStart) {
    // With a negative skip a zero reference starts after the last entry. The position still names
    // the last entry returned, here index 0.
    Listing listing = listEntries(VimReference{}, -1);
    EXPECT_EQ(listing.status, VIM_SUCCESS);
    EXPECT_EQ(listing.names, (Names{"e-user", "d-group", "c-user", "B-group", "a-user"}));
    EXPECT_EQ(listing.more, 0);
    EXPECT_EQ(listing.position, (VimReference{1, 0}));

    // Two entries from the end stop at index 3, and the next call goes on with 2 and 1.
    Listing firstTwo = listEntries(VimReference{}, -1, 2);
    EXPECT_EQ(firstTwo.names, (Names{"e-user", "d-group"}));
    EXPECT_EQ(firstTwo.more, 1);
    EXPECT_EQ(listEntries(firstTwo.position, -1, 2).names, (Names{"c-user", "B-group"}));
}

TEST_F(EntryList, Skips) {
    struct Row {
        const char* name;
        VimReference position;
        int32_t skip;
        Names names;
        VimReference after;
    };
    // From the start the first entry counts whatever the skip, so 2 gives indexes 0, 2 and 4. From
    // an entry the skip applies at once: after 0 come 2 and 4, and back from 4 come 2 and 0. Going
    // back three from the end gives 5 - 3 = 2, and the next step would leave the book.
    const Row rows[] = {
        {"every second from the start", {}, 2, {"a-user", "c-user", "e-user"}, {1, 4}},
        {"every second after entry 0", {1, 0}, 2, {"c-user", "e-user"}, {1, 4}},
        {"every third backwards from the end", {}, -3, {"c-user"}, {1, 0}},
        {"every second backwards from entry 4", {1, 4}, -2, {"c-user", "a-user"}, {1, 0}},
        {"another kind counts on from its index", {7, 2}, 1, all, {1, 6}},
        {"past the end", {1, 9}, 1, {}, {1, 0}},
        {"before the start", {1, 0}, -1, {}, {1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A reference whose first number is not 1 lists from the start but keeps its second number
        // for counting: {7, 2} numbers the five entries 2 to 6 and ends at {1, 6}. A listing that
        // finds nothing outside the book is a success and leaves {1, 0}.
        Listing listing = listEntries(row.position, row.skip);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.names, row.names);
        EXPECT_EQ(listing.more, 0);
        EXPECT_EQ(listing.position, row.after);
    }
}

TEST_F(EntryList, EachFilter) {
    struct Row {
        uint32_t filter;
        Names names;
        VimReference after;
    };
    // The last group is index 3, yet the position ends at 4, because the search for another group
    // went past "e-user". The filter that takes nothing leaves the position at zero.
    const Row rows[] = {
        {VIM_AB_ENTRY_USER, {"a-user", "c-user", "e-user"}, {1, 4}},
        {VIM_AB_ENTRY_GROUP, {"B-group", "d-group"}, {1, 4}},
        {VIM_AB_ENTRY_ALL, all, {1, 4}},
        {VIM_AB_ENTRY_NONE, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.filter);
        Listing listing = listEntries(VimReference{}, 1, room, row.filter);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.names, row.names);
        EXPECT_EQ(listing.position, row.after);
    }
    // Filled after one group, the call stops at index 1 without going on to the end. The next call
    // can then find "d-group" from there.
    Listing groups = listEntries(VimReference{}, 1, 1, VIM_AB_ENTRY_GROUP);
    EXPECT_EQ(groups.names, Names{"B-group"});
    EXPECT_EQ(groups.position, (VimReference{1, 1}));
    EXPECT_EQ(listEntries(groups.position, 1, 1, VIM_AB_ENTRY_GROUP).names, Names{"d-group"});

    // A filter value the call does not know is refused before anything is listed, so position and
    // count come back as they were passed.
    Listing refused = listEntries(VimReference{1, 2}, 1, 3, 27);
    EXPECT_EQ(refused.status, VIM_INVALID_SELECTOR);
    EXPECT_EQ(refused.position, (VimReference{1, 2}));
    EXPECT_EQ(refused.count, 3);
}

TEST_F(EntryList, CountZeroLeavesIndexMinusOne) {
    // Asking for no entries only tells whether there are some. Index -1 is the place before entry
    // 0, so adding one to it wraps round to 0 and the next call starts with "a-user".
    Listing peek = listEntries(VimReference{}, 1, 0);
    EXPECT_EQ(peek.status, VIM_SUCCESS);
    EXPECT_EQ(peek.count, 0);
    EXPECT_EQ(peek.more, 1);
    EXPECT_EQ(peek.position, (VimReference{1, static_cast<uint32_t>(-1)}));
    EXPECT_EQ(listEntries(peek.position, 1, 1).names, Names{"a-user"});
}

TEST_F(EntryList, AnEmptyBookGivesNothingBothWays) {
    ASSERT_EQ(VIMCLOSEADDRESSBOOK(book_), VIM_SUCCESS);
    book_ = nullptr;
    postoffice::Directory directory(postOffice());
    std::vector<int64_t> stored;
    // The ids are collected first and removed in one call, so the book is not changed while its
    // entries are being walked.
    for (const auto& entry : directory.entries(directory.personalBook(ann_.id))) stored.push_back(entry.ref.id);
    ASSERT_TRUE(directory.remove(stored));
    openBook(VIM_AB_PRIVATE);
    // Forwards and backwards find their starting place in different ways, and neither may treat an
    // empty book as an error.
    for (int32_t skip : {1, -1}) {
        SCOPED_TRACE(skip);
        Listing listing = listEntries(VimReference{}, skip);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        EXPECT_EQ(listing.count, 0);
        EXPECT_EQ(listing.more, 0);
    }
}

TEST_F(EntryList, EveryEntryAttribute) {
    constexpr uint16_t entries = 5;
    VimAddress addresses[entries] = {};
    VimName emptyNames[entries] = {};
    char freeTexts[entries][8];
    // Filling with 'x' makes the later checks for empty text mean something, since a buffer left
    // untouched would fail them. The empty names are filled the same way.
    std::memset(freeTexts, 'x', sizeof freeTexts);
    char names73[entries][16] = {};
    VimReference references[entries] = {};
    uint32_t types[entries] = {};
    uint32_t values[entries] = {};
    uint32_t counts[entries] = {};
    for (VimName& name : emptyNames) std::memset(&name, 'x', sizeof name);
    // Each size is that of one element, not of the whole array. The call writes the value for
    // entry i at i times that size, which is why plain C arrays can be passed.
    VimAttributeDescriptor attributes[] = {
        {VIM_AB_ATTR_ADDRESS, sizeof(VimAddress), addresses},
        {VIM_AB_ATTR_EMPTY_NAME, sizeof(VimName), emptyNames},
        {VIM_AB_ATTR_FREE_TEXT, 8, freeTexts},
        {VIM_AB_ATTR_NAME_73, 16, names73},
        {VIM_AB_ATTR_REFERENCE, 8, references},
        {VIM_AB_ATTR_TYPE, 4, types},
        {VIM_AB_ATTR_REFERENCE_VALUE, 4, values},
        {VIM_AB_ATTR_ENTRY_COUNT, 4, counts},
    };
    VimReference position{};
    uint16_t count = entries, more = 0;
    ASSERT_EQ(VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &position, 1, 8, attributes, &count,
                                             VIM_AB_ENTRY_ALL, nullptr, &more),
              VIM_SUCCESS);
    ASSERT_EQ(count, entries);
    for (uint32_t i = 0; i < entries; ++i) {
        SCOPED_TRACE(all[i]);
        EXPECT_STREQ(names73[i], all[i].c_str());
        // The reference and its bare value both carry the index, while the count of 5 is the whole
        // book's and repeats in every element.
        EXPECT_EQ(references[i], (VimReference{1, i}));
        EXPECT_EQ(values[i], i);
        EXPECT_EQ(counts[i], 5u);
        // Even indexes are users and odd ones groups, as the fixture stored them.
        EXPECT_EQ(types[i], i % 2 == 0 ? VIM_AB_ENTRY_USER : VIM_AB_ENTRY_GROUP);
        EXPECT_EQ(emptyNames[i].type, VIM_TYPE_NAME);
        EXPECT_EQ(emptyNames[i].addressType[0], '\0');
        EXPECT_EQ(emptyNames[i].value[0], '\0');
        EXPECT_STREQ(freeTexts[i], "");
    }
    EXPECT_EQ(addresses[0].type, VIM_TYPE_NAME);
    EXPECT_STREQ(addresses[0].value, "a@elsewhere.example");
    EXPECT_STREQ(addresses[2].value, "c@elsewhere.example");
    EXPECT_EQ(addresses[1].value[0], '\0');  // a group has no address field
}

TEST_F(EntryList, TheEntryCountLeavesTheListingUndisturbed) {
    char names[2][16] = {};
    uint32_t counts[2] = {};
    // The count is asked for before the name, so any move it made in the list would show in the
    // names of the same entry or the next.
    VimAttributeDescriptor attributes[] = {{VIM_AB_ATTR_ENTRY_COUNT, 4, counts}, {VIM_AB_ATTR_NAME, 16, names}};
    VimReference position{};
    // The position carries over from the first round to the second. After four of five entries
    // there is still one left, so more is 1 both times.
    for (const Names& expected : {Names{"a-user", "B-group"}, Names{"c-user", "d-group"}}) {
        uint16_t count = 2, more = 0;
        ASSERT_EQ(VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &position, 1, 2, attributes, &count,
                                                 VIM_AB_ENTRY_ALL, nullptr, &more),
                  VIM_SUCCESS);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(more, 1);
        EXPECT_EQ(counts[0], 5u);
        EXPECT_EQ(counts[1], 5u);
        EXPECT_EQ((Names{names[0], names[1]}), expected);
    }
}

TEST_F(EntryList, AddressElementSizes) {
    // The 5 is made of the four bytes that come before the text and one for its terminator. The
    // address has 19 characters, so the element needs 24 bytes.
    const uint32_t exact = static_cast<uint32_t>(std::strlen("c@elsewhere.example") + 5);
    // The fill is not zero, so the string comparison can only end in the right place if the call
    // wrote the terminator.
    std::vector<unsigned char> element(exact, 0xEE);
    VimAttributeDescriptor address{VIM_AB_ATTR_ADDRESS, exact, element.data()};
    VimReference position{1, 1};
    uint16_t count = 1, more = 0;
    ASSERT_EQ(VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &position, 1, 1, &address, &count,
                                             VIM_AB_ENTRY_ALL, nullptr, &more),
              VIM_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<const char*>(element.data() + 4), "c@elsewhere.example");
    // At 23 bytes the terminator no longer fits. An address is then refused, not shortened, and
    // the helper starts from the same position, so it meets the same entry.
    address.size = exact - 1;
    expectAttributeFault(address, VIM_BUF_TOO_SMALL);
}

TEST_F(EntryList, AFailingAttributeLeavesThePositionAsItWas) {
    char buffer[sizeof(VimName)] = {};
    // The small sizes are below what "c-user" at index 2 needs: its name takes 7 bytes with the
    // terminator, a reference 8 and a count 4. An empty name still needs a whole VimName, so 260
    // bytes are too few for it.
    const AttributeCase rows[] = {
        {"not supported", {VIM_AB_ATTR_32, sizeof buffer, buffer}, VIM_NOT_SUPPORTED},
        {"not supported either", {VIM_AB_ATTR_50, sizeof buffer, buffer}, VIM_NOT_SUPPORTED},
        {"null buffer", {VIM_AB_ATTR_NAME, sizeof buffer, nullptr}, VIM_BAD_PARAM},
        {"unknown selector", {VIM_AB_ATTR_86, sizeof buffer, buffer}, VIM_INVALID_SELECTOR},
        {"name too small", {VIM_AB_ATTR_NAME, 4, buffer}, VIM_BUF_TOO_SMALL},
        {"empty name too small", {VIM_AB_ATTR_EMPTY_NAME, 260, buffer}, VIM_BUF_TOO_SMALL},
        {"reference too small", {VIM_AB_ATTR_REFERENCE, 7, buffer}, VIM_BUF_TOO_SMALL},
        {"count too small", {VIM_AB_ATTR_ENTRY_COUNT, 3, buffer}, VIM_BUF_TOO_SMALL},
    };
    for (const AttributeCase& row : rows) {
        SCOPED_TRACE(row.name);
        expectAttributeFault(row.descriptor, row.status);
    }
}

TEST_F(EntryList, ArgumentFaults) {
    VimReference position{};
    uint16_t count = 1, more = 7;
    VimAttributeDescriptor none{};
    // The attribute count is fixed at 0, so a null attribute array is refused even when nothing
    // would be read from it.
    auto call = [&](VimAddressBook* book, VimReference* at, int32_t skip, const VimAttributeDescriptor* attributes,
                    uint16_t* counted, const void* reserved, uint16_t* moreFlag) {
        return VIMENUMERATEADDRESSBOOKENTRIES(book, VimReference{}, nullptr, at, skip, 0, attributes, counted,
                                              VIM_AB_ENTRY_ALL, reserved, moreFlag);
    };
    // The book is checked before the more flag is touched, so 7 is still there afterwards.
    EXPECT_EQ(call(nullptr, &position, 1, &none, &count, nullptr, &more), VIM_INVALID_OBJECT);
    EXPECT_EQ(more, 7);
    EXPECT_EQ(call(book_, &position, 1, &none, &count, nullptr, nullptr), VIM_BAD_PARAM);
    // From here on the flag is cleared before the other arguments are judged, so it reads 0
    // although the call failed.
    EXPECT_EQ(call(book_, nullptr, 1, &none, &count, nullptr, &more), VIM_BAD_PARAM);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(call(book_, &position, 1, nullptr, &count, nullptr, &more), VIM_BAD_PARAM);
    EXPECT_EQ(call(book_, &position, 1, &none, nullptr, nullptr, &more), VIM_BAD_PARAM);
    EXPECT_EQ(call(book_, &position, 0, &none, &count, nullptr, &more), VIM_BAD_PARAM);
    // The reserved pointer must be null. The address of count serves as a pointer that is not.
    EXPECT_EQ(call(book_, &position, 1, &none, &count, &count, &more), VIM_BAD_PARAM);
    // A book object with no list in it counts as a bad parameter, unlike a null book, which is an
    // invalid object.
    VimAddressBook withoutList{};
    EXPECT_EQ(call(&withoutList, &position, 1, &none, &count, nullptr, &more), VIM_BAD_PARAM);
    // None of the refused calls may have changed what the caller passed in.
    EXPECT_EQ(position, (VimReference{}));
    EXPECT_EQ(count, 1);
}

TEST_F(EntryList, NameServiceFailures) {
    struct Row {
        const char* call;
        VimReference position;
        int32_t skip;
    };
    // Each row picks a position and skip that lead to the call it makes fail. Plain listing from
    // the start needs no NSLISTSEEK, but continuing after an entry, going backwards and skipping
    // entries all do.
    const Row rows[] = {
        {"NSSETFRACPOS", {}, 1},  {"NSGETENTRIES", {}, 1}, {"NSLISTSEEK", {1, 1}, 1},
        {"NSLISTSEEK", {}, -1}, {"NSLISTSEEK", {}, 2},   {"NSOPENENTRY", {1, 1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.call) + " skip " + std::to_string(row.skip));
        MailHookReset();
        MailHookFail(row.call, 1, NS_FAILURE);
        EXPECT_EQ(listEntries(row.position, row.skip, 2).status, VIM_FAILURE);
    }
    MailHookReset();
    MailHookFail("NSGETENTRIES", 1, NS_FAILURE);
    // When reading the list itself fails, the count is set to 0.
    Listing failed = listEntries(VimReference{1, 1}, 1, 2);
    EXPECT_EQ(failed.status, VIM_FAILURE);
    EXPECT_EQ(failed.count, 0);

    MailHookReset();
    MailHookFail("NSOPENENTRY", 1, NS_FAILURE);
    // When an entry was found but cannot be opened, position and count keep the values passed in,
    // so the caller can repeat the call unchanged.
    Listing restored = listEntries(VimReference{1, 1}, 1, 2);
    EXPECT_EQ(restored.position, (VimReference{1, 1}));
    EXPECT_EQ(restored.count, 2);

    MailHookReset();
    // Counting the entries saves the place in the list first. If that fails, the attribute fails,
    // and the helper checks that position and count stay as they were.
    MailHookFail("NSSAVELISTPOS", 1, NS_FAILURE);
    uint32_t entryCount = 0;
    VimAttributeDescriptor counted{VIM_AB_ATTR_ENTRY_COUNT, 4, &entryCount};
    expectAttributeFault(counted, VIM_FAILURE);
}

TEST_F(EntryList, EntriesAreReadOnlyAndClosedWithoutStoring) {
    MailHookStartJournal();
    char names[4][16];
    // The first call below uses only the name. The second adds a selector that is refused, so it
    // fails with an entry open.
    VimAttributeDescriptor attributes[] = {{VIM_AB_ATTR_NAME, 16, names}, {VIM_AB_ATTR_32, 16, names}};
    VimReference position{};
    uint16_t count = 4, more = 0;
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &position, 1, 1, attributes, &count,
                                             VIM_AB_ENTRY_ALL, nullptr, &more),
              VIM_SUCCESS);
    EXPECT_EQ(VIMENUMERATEADDRESSBOOKENTRIES(book_, VimReference{}, nullptr, &position, 1, 2, attributes, &count,
                                             VIM_AB_ENTRY_ALL, nullptr, &more),
              VIM_NOT_SUPPORTED);
    const auto opened = journalOf("NSOPENENTRY");
    const auto closed = journalOf("NSCLOSEENTRY");
    // The first call opens four entries. The second goes on to "e-user", opens it and fails on the
    // second attribute, which makes 4 + 1 = 5. Five closes show that the failing path closes its
    // entry too.
    EXPECT_EQ(opened.size(), 5u);
    EXPECT_EQ(closed.size(), 5u);
    // Flag 1 opens an entry for reading only, and flag 0 on the close stores nothing.
    for (const MailHookCall& call : opened) EXPECT_EQ(call.args[1], 1u);
    for (const MailHookCall& call : closed) EXPECT_EQ(call.args[1], 0u);
    for (const MailHookCall& call : journalOf("NSGETENTRIES")) EXPECT_EQ(call.args[1], 1u);
}

}  // namespace
