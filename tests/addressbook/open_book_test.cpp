// VIMOPENADDRESSBOOK, VIMCLOSEADDRESSBOOK and the subtree calls.
#include "address_book_fixture.h"
#include "session/session_record.h"

namespace {

class OpenBook : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        // The first name listed tells the two books apart: "Ann Archer" for the public book, "Zed
        // Zimmer" for the personal one.
        addPersonal("Zed Zimmer");
    }
    // The name of the first entry of the open book.
    std::string firstEntry() {
        Listing listing = listEntries(VimReference{}, 1, 1);
        EXPECT_EQ(listing.status, VIM_SUCCESS);
        return listing.names.empty() ? "<none>" : listing.names[0];
    }
    void closeBook() {
        // A failed assertion leaves the method here, so book_ is cleared after a successful close
        // and otherwise still holds the handle.
        ASSERT_EQ(VIMCLOSEADDRESSBOOK(book_), VIM_SUCCESS);
        book_ = nullptr;
    }
};

TEST_F(OpenBook, ByItsNameAndByTheTwoSpecialNames) {
    struct Row {
        const char* name;
        const char* firstEntry;
    };
    const Row rows[] = {
        {publicBookName, "Ann Archer"},
        {personalBookName, "Zed Zimmer"},
        {VIM_AB_PUBLIC, "Ann Archer"},
        {VIM_AB_PRIVATE, "Zed Zimmer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        openBook(row.name);
        EXPECT_EQ(firstEntry(), row.firstEntry);
        closeBook();
    }
}

TEST_F(OpenBook, UnknownNamesAreNotFound) {
    // Each name is looked up as written: other letter case, an empty name or a trailing blank
    // finds no book.
    for (const char* name : {"vim_public", "VIM_Private", "Postoffice", "", "Personal Address Book "}) {
        SCOPED_TRACE(name);
        VimAddressBook* book = reinterpret_cast<VimAddressBook*>(0x1);
        EXPECT_EQ(VIMOPENADDRESSBOOK(session_, name, &book), VIM_NAME_NOT_FOUND);
    }
}

TEST_F(OpenBook, ArgumentFaults) {
    VimAddressBook* book = nullptr;
    // With every argument null the answer is VIM_INVALID_OBJECT, so the session is tested before
    // the name and the output pointer.
    EXPECT_EQ(VIMOPENADDRESSBOOK(nullptr, nullptr, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMOPENADDRESSBOOK(session_, nullptr, &book), VIM_BAD_PARAM);
    EXPECT_EQ(VIMOPENADDRESSBOOK(session_, VIM_AB_PUBLIC, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMCLOSEADDRESSBOOK(nullptr), VIM_INVALID_OBJECT);
}

TEST_F(OpenBook, NameServiceFailures) {
    struct Row {
        const char* call;
        // True where the handle must come back null; for the other rows its value is not compared.
        bool handleCleared;
    };
    const Row rows[] = {
        {"NSOPENHIERARCHY", false}, {"NSSETFRACPOS", false}, {"NSGETENTRIES", false}, {"NSOPENLIST", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Drops the failure set for the previous row, so that each row fails in one call alone.
        MailHookReset();
        MailHookFail(row.call, 1, NS_FAILURE);
        // A start value other than null, never read through: a null afterwards proves that the
        // call wrote the handle.
        VimAddressBook* book = reinterpret_cast<VimAddressBook*>(0x1);
        EXPECT_EQ(VIMOPENADDRESSBOOK(session_, VIM_AB_PRIVATE, &book), VIM_FAILURE);
        if (row.handleCleared) {
            EXPECT_EQ(book, nullptr);
        }
    }
}

// The name service takes its blocks from the same heap, so the n-th allocation may be its
// own (status 1) or the library's: the book's record or its copy of the container's
// identifier (status 8). Either way no handle is left.
TEST_F(OpenBook, EveryFailedAllocationLeavesNoHandle) {
    int outOfMemory = 0;
    // Fails the first allocation, then the second and so on until the book opens, so each
    // allocation of the call fails once and no count has to be known beforehand.
    for (uint32_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Ends the loop if the call goes on failing for some other reason.
        ASSERT_LT(n, 100u);
        MailHookFailAllocation(n);
        VimAddressBook* book = reinterpret_cast<VimAddressBook*>(0x1);
        VimStatus status = VIMOPENADDRESSBOOK(session_, VIM_AB_PUBLIC, &book);
        // Switched off at once: on the successful pass the n-th allocation was not reached and
        // would otherwise fail in a later call.
        MailHookFailAllocation(0);
        if (status == VIM_SUCCESS) {
            book_ = book;
            break;
        }
        if (status == VIM_INSUFFICIENT_MEMORY) {
            ++outOfMemory;
            EXPECT_EQ(book, nullptr);
        } else {
            EXPECT_EQ(status, VIM_FAILURE);
        }
    }
    // A change in the number of the library's own allocations during an open changes this count.
    EXPECT_EQ(outOfMemory, 2);
}

TEST_F(OpenBook, NothingStaysOpenAfterClose) {
    // Started before the open, so that the calls of opening, listing and closing are all counted.
    MailHookStartJournal();
    openBook(personalBookName);
    EXPECT_EQ(firstEntry(), "Zed Zimmer");
    closeBook();
    EXPECT_EQ(MailHookJournalCount("NSOPENHIERARCHY"), 1u);
    // One close for the hierarchy and one for the list opened below.
    EXPECT_EQ(MailHookJournalCount("NSCLOSELIST"), 2u);
    const auto opened = journalOf("NSOPENLIST");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].args[0], session_->nameServiceSession);
    for (uint32_t reserved = 1; reserved < opened[0].argCount; ++reserved) EXPECT_EQ(opened[0].args[reserved], 0u);
}

TEST_F(OpenBook, AFailedCloseKeepsTheBook) {
    openBook(VIM_AB_PUBLIC);
    // The book must survive this failure: after the refused close, the same handle still lists its
    // entries.
    MailHookFail("NSCLOSELIST", 1, NS_FAILURE);
    EXPECT_EQ(VIMCLOSEADDRESSBOOK(book_), VIM_FAILURE);
    EXPECT_EQ(firstEntry(), "Ann Archer");
}

TEST_F(OpenBook, TheCurrentSubtreeIsAlwaysTheWholeBook) {
    openBook(VIM_AB_PUBLIC);
    EXPECT_EQ(VIMSETCURRENTSUBTREE(book_, VimReference{1, 7}, "x"), VIM_SUCCESS);
    // Setting a subtree succeeds even with a null book, a zero reference and a null name.
    EXPECT_EQ(VIMSETCURRENTSUBTREE(nullptr, VimReference{}, nullptr), VIM_SUCCESS);
    VimReference subtree{3, 4};
    char name[4] = "abc";
    // A size of 0 still writes the terminator: "abc" becomes an empty string with 'b' left behind
    // it, and {3, 4} becomes {0, 0}. The book is not needed, but both output pointers are.
    EXPECT_EQ(VIMGETCURRENTSUBTREE(nullptr, &subtree, 0, name), VIM_SUCCESS);
    EXPECT_EQ(subtree, (VimReference{0, 0}));
    EXPECT_EQ(name[0], '\0');
    EXPECT_EQ(name[1], 'b');
    EXPECT_EQ(VIMGETCURRENTSUBTREE(book_, nullptr, 4, name), VIM_BAD_PARAM);
    EXPECT_EQ(VIMGETCURRENTSUBTREE(book_, &subtree, 4, nullptr), VIM_BAD_PARAM);
}

}  // namespace
