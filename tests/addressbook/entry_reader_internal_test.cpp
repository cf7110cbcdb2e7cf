// The entry attribute reader on entries of a real name service, in both of its forms, and
// the book's table of identifier copies.
#include "address_book_fixture.h"
#include "addressbook/address_book_record.h"
#include "addressbook/entry_attributes.h"
#include "addressbook/identifier_handles.h"
#include "addressbook/list_entry.h"

#include <cstring>

namespace {

using namespace vimbridge;

// Exercises readEntryAttributes directly, handing it an entry identifier instead of a name to
// search for. SetUp stores one personal entry, opens the private book, reads the entry back from
// its list and copies the identifier into identifier_, so later moves of the list cannot touch it.
// The tests then pass that copy, reference_ and a buffer descriptor to read, which asks for one
// attribute in either form. The last test sends the identifier through the book's handle table and
// closes the book.
class EntryReader : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        addPersonal("Carl Cooper", false, "carl@elsewhere.example");
        openBook(VIM_AB_PRIVATE);
        // The list must stand at its first entry before NSGETENTRIES fetches one; the fraction 0
        // of 1 puts it there.
        NSFraction start{0, 1};
        ASSERT_EQ(NSSETFRACPOS(book_->entryList, &start), NS_SUCCESS);
        void* block = nullptr;
        ASSERT_EQ(NSGETENTRIES(book_->entryList, 1, &block), NS_SUCCESS);
        auto record = entryIdentifierOf(entryRecordOf(block));
        ASSERT_TRUE(record);
        identifier_.assign(record->bytes, record->bytes + record->size);
    }

    // Element defaults to 1, not 0, so a reader that ignored the element number would write into
    // the wrong slot and fail the checks on slot 1.
    VimStatus read(const VimAttributeDescriptor& descriptor, EntryForm form, uint16_t element = 1) {
        EntryToRead entry{identifier_.data(), &reference_, book_->entryList, element, form};
        return readEntryAttributes(*book_, entry, &descriptor, 1);
    }

    std::vector<unsigned char> identifier_;
    VimReference reference_{1, 0};
};

TEST_F(EntryReader, TheMemberFormGivesTheNameAsAMailName) {
    VimName names[2];
    // The byte 0x78 fills both slots, so an untouched type word reads 0x78787878 below.
    std::memset(names, 'x', sizeof names);
    VimAttributeDescriptor name{VIM_AB_ATTR_NAME, sizeof(VimName), names};
    for (uint32_t selector : {VIM_AB_ATTR_NAME, VIM_AB_ATTR_NAME_73}) {
        SCOPED_TRACE(selector);
        name.selector = selector;
        ASSERT_EQ(read(name, EntryForm::groupMember), VIM_SUCCESS);
        EXPECT_EQ(names[1].type, VIM_TYPE_NAME);
        EXPECT_STREQ(names[1].addressType, VIM_ADDRESS_TYPE_MAPI);
        EXPECT_STREQ(names[1].value, "Carl Cooper");
        EXPECT_EQ(names[0].type, 0x78787878u);  // element 0 untouched
    }
    // The name has 11 characters: 260 + 11 = 271 bytes leave no room for its terminator, 272 are
    // just enough. Element 0 begins at the buffer's start whatever size is stated.
    name.size = static_cast<uint32_t>(260 + std::strlen("Carl Cooper"));
    EXPECT_EQ(read(name, EntryForm::groupMember, 0), VIM_BUF_TOO_SMALL);
    name.size += 1;
    EXPECT_EQ(read(name, EntryForm::groupMember, 0), VIM_SUCCESS);
}

TEST_F(EntryReader, ThePlainFormGivesTheNameAsText) {
    char names[2][16];
    VimAttributeDescriptor name{VIM_AB_ATTR_NAME, 16, names};
    ASSERT_EQ(read(name, EntryForm::plain), VIM_SUCCESS);
    EXPECT_STREQ(names[1], "Carl Cooper");
    // 11 bytes hold the characters but not the terminator, so the text is refused rather than cut.
    name.size = 11;
    EXPECT_EQ(read(name, EntryForm::plain, 0), VIM_BUF_TOO_SMALL);
}

TEST_F(EntryReader, ReferencesReportWhatTheCallerHandsIn) {
    // Differs from the entry's own place in the list, index 0, so the values read can only come
    // from the reference passed in.
    reference_ = VimReference{2, 7};
    VimReference references[2] = {};
    uint32_t values[2] = {};
    ASSERT_EQ(read({VIM_AB_ATTR_REFERENCE, 8, references}, EntryForm::plain), VIM_SUCCESS);
    ASSERT_EQ(read({VIM_AB_ATTR_REFERENCE_VALUE, 4, values}, EntryForm::plain), VIM_SUCCESS);
    EXPECT_EQ(references[1], (VimReference{2, 7}));
    EXPECT_EQ(values[1], 7u);
}

TEST_F(EntryReader, AnEntryThatCannotBeOpenedFails) {
    MailHookStartJournal();
    // Byte 4 is the first after the 32-bit size word, so the stated size stays right while the
    // identifier no longer names the entry.
    identifier_[4] ^= 0xFF;
    char names[2][16];
    EXPECT_EQ(read({VIM_AB_ATTR_NAME, 16, names}, EntryForm::plain), VIM_FAILURE);
    // An entry that was not opened leaves nothing to close.
    EXPECT_EQ(MailHookJournalCount("NSCLOSEENTRY"), 0u);
}

TEST_F(EntryReader, TheEntryCountFailsWhenTheListCannotBeCounted) {
    for (const char* call : {"NSSETFRACPOS", "NSLISTSEEK"}) {
        SCOPED_TRACE(call);
        // Clears the previous round's journal and planned failure, so the counts of 1 below belong
        // to this round alone.
        MailHookReset();
        MailHookStartJournal();
        MailHookFail(call, 1, NS_FAILURE);
        uint32_t counts[2] = {};
        EXPECT_EQ(read({VIM_AB_ATTR_ENTRY_COUNT, 4, counts}, EntryForm::plain), VIM_FAILURE);
        // Counting moves the list, so the failing path too must put the position back and close
        // the entry.
        EXPECT_EQ(MailHookJournalCount("NSRESTORELISTPOS"), 1u);
        EXPECT_EQ(MailHookJournalCount("NSCLOSEENTRY"), 1u);
    }
}

TEST_F(EntryReader, ClosingTheBookReleasesItsIdentifierCopies) {
    IdentifierRecord record{identifier_.data(), static_cast<uint32_t>(identifier_.size())};
    uint32_t handle = keepIdentifier(*book_, record);
    // Handle 0 would mean that no copy was kept.
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(std::memcmp(identifierOfHandle(*book_, handle), identifier_.data(), identifier_.size()), 0);
    // The copy names the entry as the original does.
    char names[1][16];
    EntryToRead entry{identifierOfHandle(*book_, handle), &reference_, book_->entryList, 0, EntryForm::plain};
    VimAttributeDescriptor name{VIM_AB_ATTR_NAME, 16, names};
    ASSERT_EQ(readEntryAttributes(*book_, entry, &name, 1), VIM_SUCCESS);
    EXPECT_STREQ(names[0], "Carl Cooper");
    ASSERT_EQ(VIMCLOSEADDRESSBOOK(book_), VIM_SUCCESS);  // leaks would show under the sanitizers
    // The book is gone, so nothing that runs after the test may use the pointer.
    book_ = nullptr;
}

}  // namespace
