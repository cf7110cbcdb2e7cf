// No session reads or edits another account's personal book, nor writes the public list,
// whatever references, names or records it hands to the entry and group calls.
#include "address_book_fixture.h"
#include "addressbook/address_book_record.h"

namespace {

using Names = std::vector<std::string>;

// Adds a second account, bob, whose session and personal book stay open beside ann's. Ann's calls
// can then be tried with handles and container ids that are valid for him, and his book can be
// listed afterwards to see whether anything changed.
class BookIsolation : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        addUser("bob", "Bob Baker");
        postoffice::Directory directory(postOffice());
        const int64_t bobsBook = directory.personalBook(postOffice().accounts().find("bob")->id).id;
        // These names occur in bob's book alone, so meeting either through ann's session means
        // that the books are not kept apart.
        directory.create(bobsBook, false, {{postoffice::directoryNameField, textField("Secret")}});
        directory.create(bobsBook, true, {{postoffice::directoryNameField, textField("Hidden club")}});
        publicGroup_ = directory.create(directory.publicBook().id, true,
                                        {{postoffice::directoryNameField, textField("Staff")}});
        ASSERT_EQ(VIMOPENSESSION(nullptr, "bob", nullptr, 0, VIM_SESSION_OPTION, &bob_), VIM_SUCCESS);
        ASSERT_EQ(VIMOPENADDRESSBOOK(bob_, VIM_AB_PRIVATE, &bobsBook_), VIM_SUCCESS);
        addPersonal("Own", false, "own@example.org");
    }
    // Bob's book is closed before the session it was opened in, and both before the base class
    // ends ann's session and the post office.
    void TearDown() override {
        EXPECT_EQ(VIMCLOSEADDRESSBOOK(bobsBook_), VIM_SUCCESS);
        EXPECT_EQ(VIMCLOSESESSION(bob_), VIM_SUCCESS);
        AddressBookTest::TearDown();
    }

    // The listing helper works on book_, so bob's book takes its place for the call. The second
    // swap matters: TearDown closes each book through its own member.
    Names bobsNames() {
        std::swap(book_, bobsBook_);
        Names names = bookNames();
        std::swap(book_, bobsBook_);
        return names;
    }

    VimSession* bob_ = nullptr;
    VimAddressBook* bobsBook_ = nullptr;
    int64_t publicGroup_ = 0;
};

TEST_F(BookIsolation, NoReferenceReachesAnotherAccountsBook) {
    for (const char* name : {VIM_AB_PRIVATE, VIM_AB_PUBLIC}) {
        SCOPED_TRACE(name);
        openBook(name);
        VimReference reference{}, position{};
        // The same search succeeds in bob's book below, so a miss here comes from the book
        // searched and not from the search arguments.
        EXPECT_EQ(VIMMATCHADDRESSBOOK(book_, VimReference{}, nullptr, VIM_AB_ATTR_NAME, "Secret", VIM_AB_MATCH_NAME,
                                      &reference, &position),
                  VIM_NO_MATCH);
        // Bob's book hands out handles; the same values in ann's book name only her copies.
        VimReference bobs{};
        ASSERT_EQ(VIMMATCHADDRESSBOOK(bobsBook_, VimReference{}, nullptr, VIM_AB_ATTR_NAME, "Secret",
                                      VIM_AB_MATCH_NAME, &bobs, &position),
                  VIM_SUCCESS);
        // Tries 80 references, kinds 1 and 2 with indexes 0 to 39. A reference that names nothing
        // yields a status in angle brackets, which passes; only bob's names fail the test.
        for (uint32_t kind : {1u, 2u})
            for (uint32_t index = 0; index < 40; ++index) {
                const std::string name = nameOf(VimReference{kind, index});
                EXPECT_NE(name, "Secret");
                EXPECT_NE(name, "Hidden club");
            }
        char note[] = "mine now";
        VimAttributeDescriptor text{VIM_AB_ATTR_FREE_TEXT, sizeof note, note};
        // The handle was issued for bob's book, so changing or removing an entry with it must fail
        // in ann's. The group call uses a name instead, and ends with VIM_NO_MATCH because the
        // name is not found.
        EXPECT_EQ(VIMSETABENTRYATTRIBUTES(book_, bobs, nullptr, 1, &text), VIM_FAILURE);
        EXPECT_EQ(VIMREMOVEADDRESSBOOKENTRY(book_, bobs, nullptr), VIM_FAILURE);
        VimName secret = memberCalled("Secret");
        EXPECT_EQ(VIMADDGROUPMEMBER(book_, VimReference{}, "Hidden club", &secret), VIM_NO_MATCH);
        ASSERT_EQ(VIMCLOSEADDRESSBOOK(book_), VIM_SUCCESS);
        // Cleared so that TearDown does not close the book a second time.
        book_ = nullptr;
    }
    // Statuses alone would not reveal a call that reported failure yet changed the book, so bob's
    // list is compared too.
    EXPECT_EQ(bobsNames(), (Names{"Hidden club", "Secret"}));
}

// A book record forged with bob's container reaches nothing of his: the name service checks
// every record against the session it is handed with.
TEST_F(BookIsolation, AForgedBookRecordReachesNothing) {
    openBook(VIM_AB_PRIVATE);
    VimAddressBook forged = *book_;
    forged.containerId = bobsBook_->containerId;
    // The forged record starts as a copy of ann's. Dropping the identifier copies keeps it from
    // sharing an array with the real record, which is still used and closed later.
    forged.identifierCopies = nullptr;
    forged.identifierCopyCount = 0;
    char name[] = "Planted";
    VimAttributeDescriptor descriptor{VIM_AB_ATTR_NAME, sizeof name, name};
    EXPECT_EQ(VIMCREATEADDRESSBOOKENTRY(&forged, VIM_AB_ENTRY_USER, 1, &descriptor), VIM_FAILURE);
    EXPECT_EQ(VIMCREATEADDRESSBOOKENTRY(&forged, VIM_AB_ENTRY_GROUP, 1, &descriptor), VIM_FAILURE);
    EXPECT_EQ(bobsNames(), (Names{"Hidden club", "Secret"}));
    // Shows that the refused entries did not land in ann's own book instead.
    EXPECT_EQ(bookNames(), Names{"Own"});
}

TEST_F(BookIsolation, ThePublicListIsReadOnly) {
    openBook(VIM_AB_PUBLIC);
    const Names before = bookNames();
    ASSERT_EQ(before, (Names{"Ann Archer", "Bob Baker", "Staff"}));
    char name[] = "Planted";
    VimAttributeDescriptor descriptor{VIM_AB_ATTR_NAME, sizeof name, name};
    EXPECT_EQ(VIMCREATEADDRESSBOOKENTRY(book_, VIM_AB_ENTRY_USER, 1, &descriptor), VIM_FAILURE);
    EXPECT_EQ(VIMCREATEADDRESSBOOKENTRY(book_, VIM_AB_ENTRY_GROUP, 1, &descriptor), VIM_FAILURE);
    EXPECT_EQ(VIMSETABENTRYATTRIBUTES(book_, VimReference{}, "Bob Baker", 1, &descriptor), VIM_FAILURE);
    EXPECT_EQ(VIMSETABENTRYATTRIBUTES(book_, VimReference{}, "Staff", 1, &descriptor), VIM_FAILURE);
    EXPECT_EQ(VIMREMOVEADDRESSBOOKENTRY(book_, VimReference{}, "Staff"), VIM_FAILURE);
    VimName bob = memberCalled("bob baker");
    EXPECT_EQ(VIMADDGROUPMEMBER(book_, VimReference{}, "Staff", &bob), VIM_FAILURE);
    EXPECT_EQ(bookNames(), before);
    // Listing the book shows entry names but not group membership, so the members of Staff are
    // read from the directory itself.
    postoffice::Directory directory(postOffice());
    EXPECT_TRUE(directory.members(publicGroup_).empty());
}

}  // namespace
