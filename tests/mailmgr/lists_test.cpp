// Lists: the hierarchy, a book's entries, places, seeks and reads at both ends.
#include "name_service_fixture.h"

using namespace nstest;

namespace {

// Every test starts with alice logged on and with three public entries, Alice Arden, bob and carol
// c, so the counts and names below build on those.
class ListTest : public NameServiceTest {};

TEST_F(ListTest, HierarchyShowsThePublicListThenTheOwnPersonalBook) {
    const auto books = hierarchy(session_);
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].name, "Postoffice Address List");
    EXPECT_EQ(books[0].privateFlag, 0);
    EXPECT_EQ(books[1].name, "Personal Address Book");
    EXPECT_EQ(books[1].privateFlag, 1);
    for (const ListEntry& book : books) {
        SCOPED_TRACE(book.name);
        // The vectors compare in order, so the sequence identifier, name, flag is checked as well
        // as the set of fields.
        EXPECT_EQ(book.fieldIds, (std::vector<uint32_t>{NS_FIELD_IDENTIFIER, NS_FIELD_NAME, NS_FIELD_PRIVATE_FLAG}));
        // The first four bytes of an identifier hold its size, which listEntryOf has already
        // compared. The text read next starts at offset 4, so a record of four bytes or fewer
        // would have nothing there to read.
        ASSERT_GT(book.identifier.size(), 4u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(book.identifier.data() + 4)), book.name);
    }
}

TEST_F(ListTest, PublicListHoldsEveryAccountSortedByNameIgnoringCase) {
    addPublic("bert", false, "bert@example.org");
    addPublic("Admins", true);
    const auto entries = entriesOf(book(false));
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"Admins", "Alice Arden", "bert", "bob", "carol c"}));
    for (const ListEntry& entry : entries) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(entry.fieldIds, (std::vector<uint32_t>{NS_FIELD_IDENTIFIER, NS_FIELD_NAME, NS_FIELD_GROUP_FLAG}));
        // Only Admins was added with isGroup set; bert and the three accounts must carry 0.
        EXPECT_EQ(entry.groupFlag, entry.name == "Admins" ? 1u : 0u);
    }
    EXPECT_EQ(fieldText(entryNamed(book(false), "Alice Arden").identifier, NS_FIELD_ADDRESS), "alice@ostrelle.local");
    EXPECT_EQ(fieldText(entryNamed(book(false), "bob").identifier, NS_FIELD_ADDRESS), "bob@ostrelle.local");
}

TEST_F(ListTest, PersonalBookStartsEmptyAndShowsOnlyItsOwnEntries) {
    EXPECT_TRUE(entriesOf(book(true)).empty());
    ASSERT_EQ(createUser(book(true), "Dora", "dora@example.org"), NS_SUCCESS);
    EXPECT_EQ(namesOf(entriesOf(book(true))), std::vector<std::string>{"Dora"});
    // Still the three accounts: an entry stored in the personal book must not turn up in the
    // public list.
    EXPECT_EQ(entriesOf(book(false)).size(), 3u);
}

TEST_F(ListTest, FractionsPlaceBeforeTheFirstAndAfterTheLast) {
    NSHANDLE list = openList(book(false));
    void* block = nullptr;
    // The pair is a numerator over a denominator: 1/1 stands after the last entry, 0/1 before the
    // first. 2/1 lies outside the list and must be refused, as must a null pointer.
    const NSFraction end{1, 1};
    ASSERT_EQ(NSSETFRACPOS(list, &end), NS_SUCCESS);
    EXPECT_EQ(NSGETENTRIES(list, 1, &block), NS_END_OF_LIST);
    const NSFraction start{0, 1};
    ASSERT_EQ(NSSETFRACPOS(list, &start), NS_SUCCESS);
    ASSERT_EQ(NSGETENTRIES(list, 1, &block), NS_SUCCESS);
    EXPECT_EQ(listEntryOf(block).name, "Alice Arden");
    const NSFraction bad{2, 1};
    EXPECT_NE(NSSETFRACPOS(list, &bad), NS_SUCCESS);
    EXPECT_NE(NSSETFRACPOS(list, nullptr), NS_SUCCESS);
    NSCLOSELIST(list);
}

// The public list holds three entries: Alice Arden, bob, carol c.
struct SeekCase {
    // Becomes the last part of the test's name through the lambda below, so it must be unique and
    // hold only characters GoogleTest accepts in names.
    const char* name;
    NSFraction place;
    // Entries to move from place; negative counts go back towards the first entry.
    int32_t count;
    // NS_END_OF_LIST when the move was cut short, though the place has still changed by as much as
    // moved says.
    NSSTATUS status;
    // The signed distance really covered: asking for -7 from the end of three entries gives -3.
    int32_t moved;
    const char* next;  // name read next, or "" for the end
};

class SeekTest : public NameServiceTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(SeekTest, MovesAsFarAsTheListGoes) {
    const SeekCase& row = GetParam();
    NSHANDLE list = openList(book(false));
    ASSERT_EQ(NSSETFRACPOS(list, &row.place), NS_SUCCESS);
    // No row expects -99, so a seek that leaves its output unwritten fails the check.
    int32_t moved = -99;
    EXPECT_EQ(NSLISTSEEK(list, row.count, &moved), row.status);
    EXPECT_EQ(moved, row.moved);
    void* block = nullptr;
    const NSSTATUS read = NSGETENTRIES(list, 1, &block);
    if (std::string(row.next).empty()) {
        EXPECT_EQ(read, NS_END_OF_LIST);
    } else {
        // Stops here on failure, because listEntryOf would otherwise decode a block that was never
        // delivered.
        ASSERT_EQ(read, NS_SUCCESS);
        EXPECT_EQ(listEntryOf(block).name, row.next);
    }
    NSCLOSELIST(list);
}

// Arriving at the end and running into it differ: from the start, 3 succeeds with moved 3, while 5
// also moves 3 but reports NS_END_OF_LIST. NS_SEEK_TO_END reports the end too, even though it gets
// there. INT32_MIN has no positive counterpart in 32 bits, so that row catches code that simply
// negates the count.
INSTANTIATE_TEST_SUITE_P(
    BothEnds, SeekTest,
    ::testing::Values(SeekCase{"ZeroStays", {0, 1}, 0, NS_SUCCESS, 0, "Alice Arden"},
                      SeekCase{"ForwardOne", {0, 1}, 1, NS_SUCCESS, 1, "bob"},
                      SeekCase{"ForwardToTheLast", {0, 1}, 2, NS_SUCCESS, 2, "carol c"},
                      SeekCase{"ForwardExactlyToTheEnd", {0, 1}, 3, NS_SUCCESS, 3, ""},
                      SeekCase{"ForwardPastTheEnd", {0, 1}, 5, NS_END_OF_LIST, 3, ""},
                      SeekCase{"ToTheEnd", {0, 1}, NS_SEEK_TO_END, NS_END_OF_LIST, 3, ""},
                      SeekCase{"BackwardBeforeTheFirst", {0, 1}, -1, NS_END_OF_LIST, 0, "Alice Arden"},
                      SeekCase{"BackwardFromTheEnd", {1, 1}, -1, NS_SUCCESS, -1, "carol c"},
                      SeekCase{"BackwardToTheFirst", {1, 1}, -3, NS_SUCCESS, -3, "Alice Arden"},
                      SeekCase{"BackwardPastTheFirst", {1, 1}, -7, NS_END_OF_LIST, -3, "Alice Arden"},
                      SeekCase{"ForwardFromTheEnd", {1, 1}, 1, NS_END_OF_LIST, 0, ""},
                      SeekCase{"MostNegative", {1, 1}, INT32_MIN, NS_END_OF_LIST, -3, "Alice Arden"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListTest, ReadingAdvancesUntilTheEndAndStaysThere) {
    NSHANDLE list = openList(book(false));
    EXPECT_EQ(namesOf(readAll(list)), (std::vector<std::string>{"Alice Arden", "bob", "carol c"}));
    // A filler that is not null and is never dereferenced; it shows that a read at the end sets
    // the output to null instead of leaving it alone.
    void* block = reinterpret_cast<void*>(1);
    EXPECT_EQ(NSGETENTRIES(list, 1, &block), NS_END_OF_LIST);
    EXPECT_EQ(block, nullptr);
    int32_t moved = 0;
    // Having read to the end does not lock the list: one step back stands before carol c, which
    // the next read returns.
    EXPECT_EQ(NSLISTSEEK(list, -1, &moved), NS_SUCCESS);
    EXPECT_EQ(namesOf(readAll(list)), std::vector<std::string>{"carol c"});
    NSCLOSELIST(list);
}

TEST_F(ListTest, SavedPlaceComesBack) {
    NSHANDLE list = openList(book(false));
    int32_t moved = 0;
    // Puts the place between Alice Arden and bob, the one to be saved.
    NSLISTSEEK(list, 1, &moved);
    uint32_t token = 0;
    ASSERT_EQ(NSSAVELISTPOS(list, &token), NS_SUCCESS);
    // Moves away so that restoring has something to undo. The status goes unchecked, since a seek
    // to the end reports NS_END_OF_LIST.
    NSLISTSEEK(list, NS_SEEK_TO_END, &moved);
    ASSERT_EQ(NSRESTORELISTPOS(list, token), NS_SUCCESS);
    EXPECT_EQ(namesOf(readAll(list)), (std::vector<std::string>{"bob", "carol c"}));
    NSCLOSELIST(list);
}

TEST_F(ListTest, PlacingAgainShowsEntriesAddedSinceTheListWasOpened) {
    NSHANDLE list = openList(book(true));
    EXPECT_TRUE(readAll(list).empty());
    ASSERT_EQ(createUser(book(true), "Eve"), NS_SUCCESS);
    const NSFraction start{0, 1};
    // The list was read to its end while empty. Placing it again, without reopening, is what must
    // bring Eve into view.
    ASSERT_EQ(NSSETFRACPOS(list, &start), NS_SUCCESS);
    EXPECT_EQ(namesOf(readAll(list)), std::vector<std::string>{"Eve"});
    NSCLOSELIST(list);
}

TEST_F(ListTest, PlacingAgainShowsChangesMadeElsewhere) {
    NSHANDLE list = openList(book(false));
    EXPECT_EQ(readAll(list).size(), 3u);
    const NSFraction start{0, 1};
    // Placing with no change in between must give the same three entries, neither doubled nor
    // lost.
    ASSERT_EQ(NSSETFRACPOS(list, &start), NS_SUCCESS);
    EXPECT_EQ(readAll(list).size(), 3u) << "nothing changed";
    addUser("dave");  // through the fixture's own connection to the post office
    ASSERT_EQ(NSSETFRACPOS(list, &start), NS_SUCCESS);
    EXPECT_EQ(namesOf(readAll(list)), (std::vector<std::string>{"Alice Arden", "bob", "carol c", "dave"}));
    NSCLOSELIST(list);
}

// An entry opened while a walk of the list is under way reads the state the walk reads; a
// change made elsewhere meanwhile shows once the walk has ended.
TEST_F(ListTest, AnAccountRenamedElsewhereDuringAWalkShowsOnceTheWalkEnds) {
    // Taken before the walk starts, so the same identifier can be opened during and after it.
    const Bytes bob = entryNamed(book(false), "bob").identifier;
    NSHANDLE list = openList(book(false));
    void* block = nullptr;
    // One read leaves the walk under way, with bob and carol c still to come when the rename
    // happens.
    ASSERT_EQ(NSGETENTRIES(list, 1, &block), NS_SUCCESS);
    postOffice().accounts().setDisplayName("bob", "Robert");  // through the fixture's own connection
    EXPECT_EQ(fieldText(bob, NS_FIELD_NAME), "bob");
    // readAll runs until the end is reported, which ends the walk; the same identifier then yields
    // the new name.
    EXPECT_EQ(namesOf(readAll(list)), (std::vector<std::string>{"bob", "carol c"}));
    EXPECT_EQ(fieldText(bob, NS_FIELD_NAME), "Robert");
    EXPECT_EQ(fieldText(bob, NS_FIELD_ADDRESS), "bob@ostrelle.local");
    const NSFraction start{0, 1};
    ASSERT_EQ(NSSETFRACPOS(list, &start), NS_SUCCESS);
    // Byte order would put the capital R before the small c, so this result also shows that
    // sorting ignores case.
    EXPECT_EQ(namesOf(readAll(list)), (std::vector<std::string>{"Alice Arden", "carol c", "Robert"}));
    NSCLOSELIST(list);
}

TEST_F(ListTest, ClassListStartsWithTheUserTemplate) {
    NSHANDLE list = 0;
    uint32_t unused = 0;
    ASSERT_EQ(NSOPENCLASSLIST(session_, &unused, &list), NS_SUCCESS);
    // The entries are copies, so the list can be closed before they are checked. openUserTemplate
    // depends on this order, as it takes the first class for the user template.
    const auto classes = readAll(list);
    NSCLOSELIST(list);
    ASSERT_EQ(classes.size(), 2u);
    EXPECT_EQ(classes[0].name, "User");
    EXPECT_EQ(classes[0].groupFlag, 0u);
    EXPECT_EQ(classes[1].name, "Group");
    EXPECT_EQ(classes[1].groupFlag, 1u);
}

TEST_F(ListTest, ClosedAndForeignHandlesAreRefused) {
    NSHANDLE list = openList(book(false));
    ASSERT_EQ(NSCLOSELIST(list), NS_SUCCESS);
    void* block = nullptr;
    int32_t moved = 0;
    uint32_t token = 0;
    const NSFraction start{0, 1};
    // A list already closed, zero, and two live handles of other kinds: being open is not enough,
    // the handle must belong to a list.
    for (NSHANDLE handle : {list, NSHANDLE{0}, session_, mail_}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(NSGETENTRIES(handle, 1, &block), NS_BAD_HANDLE);
        EXPECT_EQ(NSLISTSEEK(handle, 1, &moved), NS_BAD_HANDLE);
        EXPECT_EQ(NSSETFRACPOS(handle, &start), NS_BAD_HANDLE);
        EXPECT_EQ(NSSAVELISTPOS(handle, &token), NS_BAD_HANDLE);
        EXPECT_EQ(NSRESTORELISTPOS(handle, 0), NS_BAD_HANDLE);
        EXPECT_EQ(NSCLOSELIST(handle), NS_BAD_HANDLE);
    }
    NSHANDLE other = 0;
    uint32_t unused = 0;
    // The reverse case: a closed list's handle given where a session is expected, with the output
    // still 0 afterwards.
    EXPECT_EQ(NSOPENHIERARCHY(list, &unused, &other), NS_BAD_HANDLE);
    EXPECT_EQ(other, 0u);
}

TEST_F(ListTest, DueFaultIsReturnedWithoutOpening) {
    MailHookStartJournal();
    // Makes the first NSOPENLIST return 42. The book(false) call that follows opens the hierarchy
    // through a different function, so it does not use up the fault.
    MailHookFail("NSOPENLIST", 1, 42);
    const Bytes container = book(false);
    // 77 is a marker: the faulted call must leave the output as it was.
    NSHANDLE list = 77;
    uint32_t unused = 0;
    EXPECT_EQ(NSOPENLIST(session_, 0, 0, container.data(), 0, 0, 0, &unused, &list), 42u);
    EXPECT_EQ(list, 77u);
    EXPECT_EQ(MailHookJournalCount("NSOPENLIST"), 1u);
    MailHookCall call{};
    // Looks at the newest record, since book(false) made its calls after the journal began. A
    // faulted call is still journaled with its arguments.
    ASSERT_TRUE(MailHookJournalAt(MailHookJournalSize() - 1, &call));
    EXPECT_STREQ(call.call, "NSOPENLIST");
    EXPECT_EQ(call.args[0], session_);
}

TEST_F(ListTest, RefusedBlockLeavesTheListWhereItWas) {
    NSHANDLE list = openList(book(false));
    void* block = nullptr;
    // Set after the list is open, so the refusal falls on the first read's block. The second read
    // must then return Alice Arden, not bob.
    MailHookFailAllocation(1);
    EXPECT_EQ(NSGETENTRIES(list, 1, &block), NS_OUT_OF_MEMORY);
    ASSERT_EQ(NSGETENTRIES(list, 1, &block), NS_SUCCESS);
    EXPECT_EQ(listEntryOf(block).name, "Alice Arden");
    NSCLOSELIST(list);
}

}  // namespace
