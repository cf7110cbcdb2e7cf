// A session sees the public list and its own user's personal book, nothing else, whatever
// identifier records it hands in.
#include "name_service_fixture.h"

using namespace nstest;

namespace {

class IsolationTest : public NameServiceTest {
protected:
    // Alice's entries are made in the fixture's own session, then Bob logs on beside her. Both
    // sessions stay open, so a test can act as Bob and check the result as Alice.
    void SetUp() override {
        NameServiceTest::SetUp();
        alicesBook_ = book(true);
        ASSERT_EQ(createUser(alicesBook_, "Secret Sam", "sam@example.org"), NS_SUCCESS);
        ASSERT_EQ(createGroup(alicesBook_, "Secret Group"), NS_SUCCESS);
        sam_ = entryNamed(alicesBook_, "Secret Sam").identifier;
        group_ = entryNamed(alicesBook_, "Secret Group").identifier;
        logOnAs("bob", bobMail_, bob_);
    }

    // Bob's session was begun from his logon, so it is ended first, and both go before the base
    // class takes down the rest.
    void TearDown() override {
        NSENDSESSION(bob_);
        LOGOFF(&bobMail_, 0);
        NameServiceTest::TearDown();
    }

    Bytes alicesBook_;
    // Genuine identifiers from Alice's session. The tests hand them to Bob's, so a refusal is due
    // to who is asking and not to a damaged record.
    Bytes sam_;
    Bytes group_;
    NSHANDLE bobMail_ = 0;
    NSHANDLE bob_ = 0;
};

// Calls without a session argument use the fixture's, which is Alice's, while those given bob_ use
// Bob's.
TEST_F(IsolationTest, EachUserHasAnOwnPersonalBook) {
    const Bytes bobsBook = book(true, bob_);
    EXPECT_NE(bobsBook, alicesBook_);
    EXPECT_TRUE(entriesOf(bobsBook, bob_).empty());
    EXPECT_EQ(namesOf(entriesOf(alicesBook_)), (std::vector<std::string>{"Secret Group", "Secret Sam"}));
}

// Another user's book is denied as such, but an entry in it is reported as not found, the same
// status a deleted entry gives.
TEST_F(IsolationTest, ForgedRecordsOfAnotherUsersBookReachNothing) {
    NSHANDLE list = 7;
    uint32_t unused = 0;
    EXPECT_EQ(NSOPENLIST(bob_, 0, 0, alicesBook_.data(), 0, 0, 0, &unused, &list), NS_ACCESS_DENIED);
    EXPECT_EQ(list, 0u);
    NSHANDLE entry = 7;
    EXPECT_EQ(NSOPENENTRY(bob_, sam_.data(), 1, &entry), NS_ENTRY_NOT_FOUND);
    EXPECT_EQ(entry, 0u);
    EXPECT_EQ(NSCREATEDL(bob_, alicesBook_.data(), &entry), NS_ACCESS_DENIED);
    EXPECT_EQ(NSOPENDL(bob_, 0, 0, group_.data(), 0, &unused, &list), NS_ENTRY_NOT_FOUND);
    const void* ids[] = {sam_.data()};
    EXPECT_EQ(NSDELETEENTRY(bob_, 1, ids), NS_ENTRY_NOT_FOUND);
    uint32_t none = 0;
    uint32_t one = 1;
    EXPECT_EQ(NSUPDATEENTRYLINKS(bob_, group_.data(), &none, nullptr, &one, ids), NS_ENTRY_NOT_FOUND);
    // Alice's own view confirms that the refused creation, deletion and link update left her book
    // as it was.
    EXPECT_EQ(namesOf(entriesOf(alicesBook_)), (std::vector<std::string>{"Secret Group", "Secret Sam"}));
}

// Bob's own book with its name replaced by Alice's record bytes, and similar forgeries.
TEST_F(IsolationTest, RecordsThatAreNotTheSessionsOwnAreRefused) {
    const Bytes bobsBook = book(true, bob_);
    Bytes renumbered = bobsBook;  // bob's record carrying alice's book number
    // The book number is the last 4 bytes of a book record. The result is well formed, so it is
    // denied for its owner and not as a bad identifier.
    std::memcpy(renumbered.data() + renumbered.size() - 4, alicesBook_.data() + alicesBook_.size() - 4, 4);
    Bytes shortened = alicesBook_;
    // The record's first word is its size, and 3 is less than that word takes up itself.
    const uint32_t tiny = 3;
    std::memcpy(shortened.data(), &tiny, 4);
    Bytes huge = alicesBook_;
    // The bytes behind the record are no more than before, so the claimed size must be refused
    // before it is used for reading. Adding 16 to it would also wrap to 0 in 32 bits.
    const uint32_t enormous = 0xFFFFFFF0;
    std::memcpy(huge.data(), &enormous, 4);
    const Bytes zeros(32, 0);
    struct Row {
        const char* name;
        const Bytes* record;
        NSSTATUS status;
    };
    // The last row is a valid record of the wrong kind: an entry's identifier where a book's is
    // expected. The check after the loop tries the opposite, a book's record given to NSOPENENTRY.
    for (const Row& row : {Row{"another book number", &renumbered, NS_ACCESS_DENIED},
                           Row{"a size too small", &shortened, NS_BAD_IDENTIFIER},
                           Row{"a size too large", &huge, NS_BAD_IDENTIFIER},
                           Row{"zeros", &zeros, NS_BAD_IDENTIFIER},
                           Row{"an entry's record", &sam_, NS_BAD_IDENTIFIER}}) {
        SCOPED_TRACE(row.name);
        NSHANDLE list = 0;
        uint32_t unused = 0;
        EXPECT_EQ(NSOPENLIST(bob_, 0, 0, row.record->data(), 0, 0, 0, &unused, &list), row.status);
    }
    NSHANDLE list = 0;
    uint32_t unused = 0;
    EXPECT_EQ(NSOPENLIST(bob_, 0, 0, nullptr, 0, 0, 0, &unused, &list), NS_BAD_IDENTIFIER);
    NSHANDLE entry = 0;
    EXPECT_EQ(NSOPENENTRY(bob_, bobsBook.data(), 1, &entry), NS_BAD_IDENTIFIER);
    EXPECT_EQ(NSOPENENTRY(bob_, nullptr, 1, &entry), NS_BAD_IDENTIFIER);
}

TEST_F(IsolationTest, EntryRecordMovedToThePublicBookIsRefused) {
    Bytes moved = sam_;
    const Bytes publicId = entryNamed(book(false, bob_), "bob", bob_).identifier;
    // In an entry record the book number is at bytes 8 to 11, just before the entry number. The
    // copy now names a book Bob may read while still carrying the number of Alice's entry.
    std::memcpy(moved.data() + 8, publicId.data() + 8, 4);  // claims the public book
    NSHANDLE entry = 0;
    // Which refusal comes back is left open. What counts is that the open fails and gives no
    // handle.
    EXPECT_NE(NSOPENENTRY(bob_, moved.data(), 1, &entry), NS_SUCCESS);
    EXPECT_EQ(entry, 0u);
}

}  // namespace
