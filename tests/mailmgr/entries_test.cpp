// Entries: creation from the template, fields, storing and discarding on close, removal.
#include "name_service_fixture.h"

#include <functional>

using namespace nstest;

namespace {

class EntryTest : public NameServiceTest {
protected:
    // Opens a stored entry in the fixture's session, with 1 for reading only and 0 for changing.
    // It uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value, so after a failure the test runs on with whatever handle came back.
    NSHANDLE open(const Bytes& identifier, uint32_t readOnly) {
        NSHANDLE entry = 0;
        EXPECT_EQ(NSOPENENTRY(session_, identifier.data(), readOnly, &entry), NS_SUCCESS);
        return entry;
    }
};

TEST_F(EntryTest, TemplateHoldsEmptyTextsAndIsNotChanged) {
    NSHANDLE templateEntry = openUserTemplate();
    void* block = nullptr;
    ASSERT_EQ(NSGETALLFIELDS(templateEntry, &block), NS_SUCCESS);
    // The block opens with its own type word, ahead of the fields that fieldsOf unpacks.
    EXPECT_EQ(word(block), NS_FIELD_ENTRY_RECORD);
    const auto fields = fieldsOf(block);
    for (uint32_t id : {NS_FIELD_NAME, NS_FIELD_ADDRESS, NS_FIELD_FREE_TEXT}) {
        SCOPED_TRACE(id);
        const Field* field = find(fields, id);
        ASSERT_NE(field, nullptr);
        // Text sizes count the terminating zero, so an empty text has size 1, not 0.
        EXPECT_EQ(field->size, 1u);
        EXPECT_EQ(field->text(), "");
    }
    ASSERT_NE(find(fields, NS_FIELD_GROUP_FLAG), nullptr);
    EXPECT_EQ(word(find(fields, NS_FIELD_GROUP_FLAG)->data()), 0u);
    EXPECT_EQ(setText(templateEntry, NS_FIELD_NAME, "changed"), NS_READ_ONLY);
    // The refused write left no change behind, so closing with 1 has nothing to store and still
    // succeeds.
    EXPECT_EQ(NSCLOSEENTRY(templateEntry, 1), NS_SUCCESS);
}

// createUser sets only the name and the address, so the empty free text read back at the end can
// only have come from the template.
TEST_F(EntryTest, CreatedUserIsStoredWithTheTemplatesFieldsAndItsOwn) {
    ASSERT_EQ(createUser(book(true), "Dora Dean", "dora@example.org"), NS_SUCCESS);
    const ListEntry dora = entryNamed(book(true), "Dora Dean");
    EXPECT_EQ(dora.groupFlag, 0u);
    EXPECT_EQ(fieldText(dora.identifier, NS_FIELD_NAME), "Dora Dean");
    EXPECT_EQ(fieldText(dora.identifier, NS_FIELD_ADDRESS), "dora@example.org");
    EXPECT_EQ(fieldText(dora.identifier, NS_FIELD_FREE_TEXT), "");
}

TEST_F(EntryTest, AllFieldsBlockOfAStoredEntry) {
    ASSERT_EQ(createUser(book(true), "Dora", "dora@example.org"), NS_SUCCESS);
    const ListEntry dora = entryNamed(book(true), "Dora");
    NSHANDLE entry = open(dora.identifier, 1);
    void* block = nullptr;
    ASSERT_EQ(NSGETALLFIELDS(entry, &block), NS_SUCCESS);
    const auto fields = fieldsOf(block);
    std::vector<uint32_t> ids;
    for (const Field& field : fields) ids.push_back(field.id);
    // Comparing whole vectors pins the order as well as the set of fields: the three texts first,
    // then the identifier and the group flag.
    EXPECT_EQ(ids, (std::vector<uint32_t>{NS_FIELD_NAME, NS_FIELD_ADDRESS, NS_FIELD_FREE_TEXT, NS_FIELD_IDENTIFIER,
                                          NS_FIELD_GROUP_FLAG}));
    EXPECT_EQ(find(fields, NS_FIELD_ADDRESS)->text(), "dora@example.org");
    const Field* identifier = find(fields, NS_FIELD_IDENTIFIER);
    // The identifier field must match, byte for byte, the record that the list gave for the same
    // entry. Otherwise one entry would have two identifiers.
    EXPECT_EQ(Bytes(identifier->data(), identifier->data() + identifier->size), dora.identifier);
    NSCLOSEENTRY(entry, 0);
}

TEST_F(EntryTest, CloseWithOneStoresEveryChangeAndZeroDiscardsThem) {
    ASSERT_EQ(createUser(book(true), "Dora", "old@example.org"), NS_SUCCESS);
    const Bytes id = entryNamed(book(true), "Dora").identifier;
    // The name and address are what must be stored after the close. Both rows make the same two
    // changes and differ only in the close flag.
    struct Row {
        uint16_t store;
        const char* name;
        const char* address;
    };
    // The discard row has to run first. It leaves "Dora" and the old address in place, and the
    // store row relies on that when it checks that "Dora" is still stored before its close. In the
    // other order that check would find "Dora Dean".
    for (const Row& row : {Row{0, "Dora", "old@example.org"}, Row{1, "Dora Dean", "new@example.org"}}) {
        SCOPED_TRACE(row.store);
        NSHANDLE entry = open(id, 0);
        ASSERT_EQ(setText(entry, NS_FIELD_NAME, "Dora Dean"), NS_SUCCESS);
        ASSERT_EQ(setText(entry, NS_FIELD_ADDRESS, "new@example.org"), NS_SUCCESS);
        void* record = nullptr;
        ASSERT_EQ(NSGETONEFIELD(entry, NS_FIELD_NAME, &record), NS_SUCCESS);
        // The text starts 8 bytes into the record, after two 4-byte words.
        EXPECT_STREQ(static_cast<const char*>(record) + 8, "Dora Dean") << "the open entry shows its changes";
        // fieldText is given the identifier, not the open handle, so it shows the stored state
        // beside the unsaved one.
        EXPECT_EQ(fieldText(id, NS_FIELD_NAME), "Dora") << "nothing is stored before the close";
        ASSERT_EQ(NSCLOSEENTRY(entry, row.store), NS_SUCCESS);
        EXPECT_EQ(fieldText(id, NS_FIELD_NAME), row.name);
        EXPECT_EQ(fieldText(id, NS_FIELD_ADDRESS), row.address);
    }
}

// Creating a group only hands out an open entry. The book gets it at a close with 1, so a close
// with 0 leaves the book empty.
TEST_F(EntryTest, NewEntryDiscardedOnCloseIsNeverStored) {
    NSHANDLE entry = 0;
    ASSERT_EQ(NSCREATEDL(session_, book(true).data(), &entry), NS_SUCCESS);
    ASSERT_EQ(setText(entry, NS_FIELD_NAME, "Friends"), NS_SUCCESS);
    ASSERT_EQ(NSCLOSEENTRY(entry, 0), NS_SUCCESS);
    EXPECT_TRUE(entriesOf(book(true)).empty());
}

TEST_F(EntryTest, StoreThatFailsKeepsTheEntryOpenForADiscard) {
    ASSERT_EQ(createUser(book(true), "Dora"), NS_SUCCESS);
    const Bytes id = entryNamed(book(true), "Dora").identifier;
    NSHANDLE entry = open(id, 0);
    ASSERT_EQ(setText(entry, NS_FIELD_FREE_TEXT, "note"), NS_SUCCESS);
    // The entry is deleted while it is still open with a pending change, which is what makes the
    // store below fail.
    const void* ids[] = {id.data()};
    ASSERT_EQ(NSDELETEENTRY(session_, 1, ids), NS_SUCCESS);
    // A failed store does not use up the handle. The caller must close once more with 0 to let go
    // of the entry, and that second call succeeds only because the first one left the handle open.
    EXPECT_EQ(NSCLOSEENTRY(entry, 1), NS_ENTRY_NOT_FOUND);
    EXPECT_EQ(NSCLOSEENTRY(entry, 0), NS_SUCCESS);
    EXPECT_TRUE(entriesOf(book(true)).empty());
}

TEST_F(EntryTest, WritesRefused) {
    ASSERT_EQ(createUser(book(true), "Dora"), NS_SUCCESS);
    const Bytes dora = entryNamed(book(true), "Dora").identifier;
    const Bytes bob = entryNamed(book(false), "bob").identifier;
    NSHANDLE readOnly = open(dora, 1);
    // Opening an account's entry for writing succeeds. The refusal comes with the first write, so
    // a caller cannot rely on the open to find out.
    NSHANDLE account = open(bob, 0);
    NSHANDLE writable = open(dora, 0);
    // Three letters and no zero. The row below passes size 3, so the data ends exactly where the
    // array does and a terminator has to be looked for within the given size.
    const char unterminated[3] = {'a', 'b', 'c'};
    const uint32_t flag = 1;
    struct Row {
        const char* name;
        NSHANDLE entry;
        uint32_t field;
        uint32_t size;
        const void* data;
        NSSTATUS status;
    };
    // Size 2 for "x" is the letter and its terminator, so those rows carry a valid text and fail
    // only for the reason in their name. The identifier and group flag rows use the writable
    // handle, which shows that the field is refused and not the entry.
    for (const Row& row : {Row{"opened read-only", readOnly, NS_FIELD_NAME, 2, "x", NS_READ_ONLY},
                           Row{"an account's entry", account, NS_FIELD_NAME, 2, "x", NS_READ_ONLY},
                           Row{"the identifier", writable, NS_FIELD_IDENTIFIER, 4, &flag, NS_BAD_FIELD},
                           Row{"the group flag", writable, NS_FIELD_GROUP_FLAG, 4, &flag, NS_BAD_FIELD},
                           Row{"a text without terminator", writable, NS_FIELD_NAME, 3, unterminated,
                               NS_BAD_ARGUMENT},
                           Row{"null data", writable, NS_FIELD_FREE_TEXT, 4, nullptr, NS_BAD_ARGUMENT},
                           Row{"a closed entry", 0, NS_FIELD_NAME, 2, "x", NS_BAD_HANDLE}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(NSSETONEFIELD(row.entry, row.field, row.size, row.data), row.status);
    }
    // None of the refused writes may leave a change behind. Closing all three with 1 would store
    // one if it did, and the name read afterwards would show it.
    for (NSHANDLE entry : {readOnly, account, writable}) EXPECT_EQ(NSCLOSEENTRY(entry, 1), NS_SUCCESS);
    EXPECT_EQ(fieldText(dora, NS_FIELD_NAME), "Dora");
    // A successful close ends the handle, so a second close is a bad handle even with the discard
    // flag.
    EXPECT_EQ(NSCLOSEENTRY(writable, 0), NS_BAD_HANDLE);
}

TEST_F(EntryTest, MissingFieldAndBadCloseFlag) {
    const Bytes bob = entryNamed(book(false), "bob").identifier;
    NSHANDLE entry = open(bob, 1);
    void* record = nullptr;
    // An account's entry has no free text field, and asking for it is an error, not an empty text
    // as with a user made from the template.
    EXPECT_EQ(NSGETONEFIELD(entry, NS_FIELD_FREE_TEXT, &record), NS_BAD_FIELD);
    // Only 0 and 1 are valid close flags. The refused call leaves the entry open, which is why the
    // next close still works.
    EXPECT_EQ(NSCLOSEENTRY(entry, 2), NS_BAD_ARGUMENT);
    EXPECT_EQ(NSCLOSEENTRY(entry, 0), NS_SUCCESS);
}

TEST_F(EntryTest, DeleteTellsAMissingEntryApart) {
    ASSERT_EQ(createUser(book(true), "Dora"), NS_SUCCESS);
    const Bytes dora = entryNamed(book(true), "Dora").identifier;
    const Bytes bob = entryNamed(book(false), "bob").identifier;
    const void* doraOnly[] = {dora.data()};
    const void* accountOnly[] = {bob.data()};
    // An account's entry exists but may not be removed, so it gives a different status from one
    // that is gone.
    EXPECT_EQ(NSDELETEENTRY(session_, 1, accountOnly), NS_READ_ONLY);
    ASSERT_EQ(NSDELETEENTRY(session_, 1, doraOnly), NS_SUCCESS);
    // The identifier bytes outlive the entry. Using them again is reported as not found, not as a
    // malformed identifier.
    EXPECT_EQ(NSDELETEENTRY(session_, 1, doraOnly), NS_ENTRY_NOT_FOUND);
    EXPECT_TRUE(entriesOf(book(true)).empty());
    EXPECT_EQ(namesOf(entriesOf(book(false))), (std::vector<std::string>{"Alice Arden", "bob", "carol c"}));
    // When a field cannot be read, fieldText gives the status in angle brackets in place of the
    // text.
    EXPECT_EQ(fieldText(dora, NS_FIELD_NAME), "<" + std::to_string(NS_ENTRY_NOT_FOUND) + ">");
}

// Only the administrator writes the public list: a session creates, changes, removes and
// links nothing there, its own entries and the accounts' alike.
TEST_F(EntryTest, SessionsNeverWriteThePublicList) {
    addPublic("Desk", false, "desk@example.org");
    const int64_t staffId = addPublic("Staff", true);
    const Bytes publicBook = book(false);
    const Bytes desk = entryNamed(publicBook, "Desk").identifier;
    const Bytes staff = entryNamed(publicBook, "Staff").identifier;
    const Bytes bob = entryNamed(publicBook, "bob").identifier;
    const void* deskOnly[] = {desk.data()};
    const void* bobOnly[] = {bob.data()};
    uint32_t one = 1;
    // Each call returns the status of the step under test, so that one loop can expect
    // NS_READ_ONLY from them all.
    struct Row {
        const char* name;
        std::function<NSSTATUS()> call;
    };
    const Row rows[] = {
        {"a user created", [&] { return createUser(publicBook, "Eve"); }},
        {"a group created", [&] { return createGroup(publicBook, "Crew"); }},
        {"a field set", [&] {
             // The open for writing succeeds and the set is refused. The set's status is kept for
             // the row, and the close with 1 checks that nothing is stored from the refused
             // change.
             NSHANDLE entry = open(desk, 0);
             NSSTATUS status = setText(entry, NS_FIELD_NAME, "Mine");
             EXPECT_EQ(NSCLOSEENTRY(entry, 1), NS_SUCCESS);
             return status;
         }},
        {"an entry deleted", [&] { return NSDELETEENTRY(session_, 1, deskOnly); }},
        {"a member linked", [&] { return NSUPDATEENTRYLINKS(session_, staff.data(), nullptr, nullptr, &one, bobOnly); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(), NS_READ_ONLY);
    }
    EXPECT_EQ(namesOf(entriesOf(publicBook)),
              (std::vector<std::string>{"Alice Arden", "bob", "carol c", "Desk", "Staff"}));
    EXPECT_EQ(fieldText(desk, NS_FIELD_NAME), "Desk");
    // The members are read from the directory by the group's number, not through the session whose
    // calls are being tested.
    postoffice::Directory directory(postOffice());
    EXPECT_TRUE(directory.members(staffId).empty());
}

TEST_F(EntryTest, DeleteOfSeveralRemovesAllOrNone) {
    ASSERT_EQ(createUser(book(true), "Dora"), NS_SUCCESS);
    ASSERT_EQ(createUser(book(true), "Eve"), NS_SUCCESS);
    const Bytes dora = entryNamed(book(true), "Dora").identifier;
    const Bytes eve = entryNamed(book(true), "Eve").identifier;
    const void* doraTwice[] = {dora.data(), eve.data(), dora.data()};
    ASSERT_EQ(NSDELETEENTRY(session_, 2, doraTwice), NS_SUCCESS);
    EXPECT_TRUE(entriesOf(book(true)).empty());
    ASSERT_EQ(createUser(book(true), "Fay"), NS_SUCCESS);
    const Bytes fay = entryNamed(book(true), "Fay").identifier;
    // The entry that still exists comes first. If entries were removed one by one without undoing,
    // Fay would be gone before the missing one stopped the call, and the last check would catch
    // it.
    const void* withGone[] = {fay.data(), dora.data()};
    EXPECT_EQ(NSDELETEENTRY(session_, 2, withGone), NS_ENTRY_NOT_FOUND);
    EXPECT_EQ(namesOf(entriesOf(book(true))), std::vector<std::string>{"Fay"});
}

TEST_F(EntryTest, TemplateBlockOutOfBoundsIsRefused) {
    NSHANDLE templateEntry = openUserTemplate();
    void* block = nullptr;
    ASSERT_EQ(NSGETALLFIELDS(templateEntry, &block), NS_SUCCESS);
    // The second word of the block is the number of bytes after its 8-byte header, so the whole
    // block is 8 + rest bytes long.
    const uint32_t rest = word(static_cast<uint8_t*>(block) + 4);
    // The test works on a copy because it alters a size and uses the block after the template
    // entry is closed.
    Bytes copy(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + 8 + rest);
    NSCLOSEENTRY(templateEntry, 0);
    // As a signed number this is still positive, 2147483632, but it reaches far past the end of
    // the copy. It is written at byte 20, after the 8-byte header and three more words.
    const uint32_t tooLarge = 0x7FFFFFF0;
    std::memcpy(copy.data() + 8 + 4 + 4 + 4, &tooLarge, 4);  // size of field 0
    // Starting from 99 shows that a refused creation sets the handle to 0 and does not just leave
    // it alone.
    NSHANDLE entry = 99;
    EXPECT_EQ(NSCREATEENTRY(session_, book(true).data(), copy.data(), &entry), NS_BAD_ARGUMENT);
    EXPECT_EQ(entry, 0u);
    EXPECT_EQ(NSCREATEENTRY(session_, book(true).data(), nullptr, &entry), NS_BAD_ARGUMENT);
}

TEST_F(EntryTest, JournalNamesEveryCallOfACreation) {
    // The journal must start before the creation, since the counts below are of calls made from
    // here on.
    MailHookStartJournal();
    ASSERT_EQ(createUser(book(true), "Dora", "dora@example.org"), NS_SUCCESS);
    for (const char* call : {"NSOPENCLASSLIST", "NSGETENTRIES", "NSOPENENTRY", "NSGETALLFIELDS", "NSCREATEENTRY",
                             "NSSETONEFIELD", "NSCLOSEENTRY", "NSCLOSELIST"}) {
        SCOPED_TRACE(call);
        EXPECT_GE(MailHookJournalCount(call), 1u);
    }
    // One call sets the name and one the address. The free text is left as the template has it.
    EXPECT_EQ(MailHookJournalCount("NSSETONEFIELD"), 2u);
}

}  // namespace
