/*
 * Checks that the SMI entry points pass their arguments on to Simple MAPI and turn its results
 * into SMI codes. Some tests force a result of MAPISendMail with MailHookFail, or read the
 * arguments it was given from the journal through lastSend(). Others let the mail through and look
 * at the recipients' Maildirs or read the message back as bob. The fixture's send() takes its
 * recipients and files from recipients_ and files_, which a test changes first. A journal must be
 * started before the calls it is to show.
 */
#include "mailhooks.h"
#include "postoffice_fixture.h"
#include "simplemapi.h"
#include "smi.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Binary mode and stream buffer iterators keep zero bytes, line ends and white space as they are.
// A file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Walks the whole journal and lets later entries overwrite earlier ones, so the newest
// MAPISendMail wins. With none in the journal the record stays zeroed.
MailHookCall lastSend() {
    MailHookCall call{};
    for (size_t i = 0; i < MailHookJournalSize(); ++i) {
        MailHookCall entry{};
        MailHookJournalAt(i, &entry);
        if (std::strcmp(entry.call, "MAPISendMail") == 0) call = entry;
    }
    return call;
}

class SmiTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        for (const char* login : {"alice", "bob", "carol", "dave"}) addUser(login);
        // alice is the login in the profile and the other three are the default recipients, so her
        // inbox must stay empty.
        writeProfile("[Microsoft Mail]\nLogin=alice\n");
        // The names on disk differ from the names shown in the message, so a test can tell which
        // of them arrived.
        first_ = (root() / "first-on-disk.txt").string();
        second_ = (root() / "second-on-disk.bin").string();
        std::ofstream(first_, std::ios::binary) << "first file\n";
        std::ofstream(second_, std::ios::binary) << secondBytes_;
    }

    SmiStatus send(uint32_t flags = 0) {
        return SMISENDMAIL(0, static_cast<uint32_t>(recipients_.size()), recipients_.data(),
                           static_cast<uint32_t>(files_.size()), files_.data(), "Subject", "Body text",
                           0, flags, 0);
    }

    // Counts the entries of the Maildir's new folder; the empty braces are the end iterator.
    size_t inboxSize(const std::string& login) {
        auto folder = maildir(login) / "new";
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    // One recipient of each class; only bob has a display name, so the null name is covered as
    // well.
    std::vector<SmiRecipient> recipients_ = {{SMI_TO, 0, "Bob", 0, "bob"},
                                             {SMI_CC, 0, nullptr, 0, "carol"},
                                             {SMI_BCC, 0, nullptr, 0, "dave"}};
    // Entries in files_ hold c_str() pointers into these strings, which must therefore stay
    // unchanged until the send is over.
    std::string first_, second_;
    // The length is given because the first byte is zero; without it the string would be empty.
    const std::string secondBytes_{"\x00\xff\r\n\x01", 5};
    std::vector<SmiFile> files_;
};

struct Mapping {
    uint32_t result;
    SmiStatus expected;
};

TEST_F(SmiTest, EverySimpleMapiResultMapsAsItsTableSays) {
    std::vector<Mapping> table = {
        {0, SMI_SUCCESS},         {1, SMI_USER_CANCELLED},       {2, SMI_FAILURE},
        {3, SMI_FAILURE},         {5, SMI_INSUFFICIENT_MEMORY},  {9, SMI_TOO_MANY_FILES},
        {10, SMI_TOO_MANY_RECIPIENTS}, {11, SMI_ATTACHMENT_NOT_FOUND}, {12, SMI_OPEN_FAILURE},
        {14, SMI_NAME_NOT_FOUND}, {15, SMI_FAILURE},             {18, SMI_FAILURE},
    };
    // These codes come back with the same number, even 0xFFFFFFFF, which lies far outside the
    // table.
    for (uint32_t unchanged : {4u, 6u, 7u, 8u, 13u, 16u, 17u, 19u, 20u, 26u, 0xFFFFFFFFu})
        table.push_back({unchanged, unchanged});
    SmiAddressedMessage record{0, nullptr};
    MapiMessage built{};
    record.message = &built;
    for (const Mapping& row : table) {
        SCOPED_TRACE(row.result);
        MailHookFail("MAPISendMail", 1, row.result);
        EXPECT_EQ(send(), row.expected);
        // Armed again because the send() above has used up the first forced result.
        MailHookFail("MAPISendMail", 1, row.result);
        EXPECT_EQ(SMIADDRESSANDSEND(0, &record, 0), row.expected);
    }
}

struct FlagsCase {
    uint32_t flags;
    uint64_t sendFlags;
};

// The lowest flag bit alone decides: 0xFFFFFFFE has every other bit set and gives 0, while 3 gives
// 9, which is MAPI_LOGON_UI (1) with MAPI_DIALOG (8).
TEST_F(SmiTest, SendsUnderSessionZeroWithNoFlagsOrTheDialogFlags) {
    const std::vector<FlagsCase> cases = {
        {0, 0}, {SMI_SEND_WITH_DIALOGS, MAPI_LOGON_UI | MAPI_DIALOG}, {0xFFFFFFFE, 0}, {3, 9}};
    MailHookStartJournal();
    for (const FlagsCase& row : cases) {
        SCOPED_TRACE(row.flags);
        MailHookFail("MAPISendMail", 1, SUCCESS_SUCCESS);
        EXPECT_EQ(send(row.flags), SMI_SUCCESS);
        MailHookCall call = lastSend();
        // The journal's arguments are, in order, the flags, the session, the number of recipients
        // and the number of files. Here the fixture's three recipients and no files are expected.
        EXPECT_EQ(call.args[0], row.sendFlags);
        EXPECT_EQ(call.args[1], 0u);
        EXPECT_EQ(call.args[2], 3u);
        EXPECT_EQ(call.args[3], 0u);
    }
    MapiMessage built{};
    SmiAddressedMessage record{0, &built};
    MailHookFail("MAPISendMail", 1, MAPI_USER_ABORT);
    EXPECT_EQ(SMIADDRESSANDSEND(0, &record, 0), SMI_USER_CANCELLED);
    // The dialog flags are expected although the call passed 0 for its own flags.
    EXPECT_EQ(lastSend().args[0], uint64_t{MAPI_LOGON_UI | MAPI_DIALOG});
    EXPECT_EQ(lastSend().args[1], 0u);
}

// Read back as bob: the subject and text as given (attachments are placed after the text,
// not in it), the classes as given, the files under their shown names with their bytes.
TEST_F(SmiTest, MessageArrivesAsBuiltFromTheEntries) {
    files_ = {{first_.c_str(), "first.txt", 0}, {second_.c_str(), "second.bin", 0}};
    ASSERT_EQ(send(), SMI_SUCCESS);
    for (const char* login : {"bob", "carol", "dave"}) EXPECT_EQ(inboxSize(login), 1u) << login;
    EXPECT_EQ(inboxSize("alice"), 0u);

    LHANDLE bob = 0;
    ASSERT_EQ(MAPILogon(0, "bob", nullptr, 0, 0, &bob), SUCCESS_SUCCESS);
    char id[64] = {};
    ASSERT_EQ(MAPIFindNext(bob, 0, nullptr, nullptr, 0, 0, id), SUCCESS_SUCCESS);
    MapiMessage* got = nullptr;
    ASSERT_EQ(MAPIReadMail(bob, 0, id, MAPI_PEEK, 0, &got), SUCCESS_SUCCESS);
    EXPECT_STREQ(got->lpszSubject, "Subject");
    EXPECT_STREQ(got->lpszNoteText, "Body text");
    ASSERT_EQ(got->nRecipCount, 2u);  // a blind copy is not shown
    EXPECT_EQ(got->lpRecips[0].ulRecipClass, MAPI_TO);
    EXPECT_EQ(got->lpRecips[1].ulRecipClass, MAPI_CC);
    ASSERT_EQ(got->nFileCount, 2u);
    EXPECT_STREQ(got->lpFiles[0].lpszFileName, "first.txt");
    EXPECT_EQ(fileBytes(got->lpFiles[0].lpszPathName), "first file\n");
    EXPECT_STREQ(got->lpFiles[1].lpszFileName, "second.bin");
    // Compared as std::string, so the zero byte at the start does not end the comparison.
    EXPECT_EQ(fileBytes(got->lpFiles[1].lpszPathName), secondBytes_);
    // Freed only after the last check, as the paths and names belong to the message.
    MAPIFreeBuffer(got);
    MAPILogoff(bob, 0, 0, 0);
}

// A class outside To, Cc and Bcc reaches the mail system as it is, which refuses it.
TEST_F(SmiTest, RecipientClassesAreNotTranslated) {
    for (uint32_t recipientClass : {0u, 4u, 97u}) {
        SCOPED_TRACE(recipientClass);
        recipients_ = {{recipientClass, 0, nullptr, 0, "bob"}};
        EXPECT_EQ(send(), SMI_FAILURE);
    }
    EXPECT_EQ(inboxSize("bob"), 0u);
}

TEST_F(SmiTest, MailSystemRefusalsArriveMapped) {
    recipients_ = {{SMI_TO, 0, nullptr, 0, "nobody"}};
    EXPECT_EQ(send(), SMI_NAME_NOT_FOUND);
    recipients_ = {{SMI_TO, 0, nullptr, 0, "bob"}};
    std::string missing = (root() / "missing").string();
    files_ = {{missing.c_str(), "missing", 0}};
    EXPECT_EQ(send(), SMI_ATTACHMENT_NOT_FOUND);
    // bob is a valid recipient of the second send, so the missing file must stop the whole
    // message.
    EXPECT_EQ(inboxSize("bob"), 0u);
}

TEST_F(SmiTest, CountsOfZeroPassNoArrays) {
    MailHookStartJournal();
    EXPECT_EQ(SMISENDMAIL(0, 0, nullptr, 0, nullptr, "Subject", "Body", 0, 0, 0), SMI_NAME_NOT_FOUND);
    MailHookCall call = lastSend();
    EXPECT_EQ(call.args[2], 0u);
    EXPECT_EQ(call.args[3], 0u);
    recipients_ = {{SMI_TO, 0, nullptr, 0, "bob"}};
    // A null subject and a null text are accepted, and the message still arrives.
    EXPECT_EQ(SMISENDMAIL(0, 1, recipients_.data(), 0, nullptr, nullptr, nullptr, 0, 0, 0), SMI_SUCCESS);
    EXPECT_EQ(inboxSize("bob"), 1u);
}

struct AllocationCase {
    const char* name;
    // failing is the number of the allocation to fail, counted from 1. The recipient array comes
    // first and the file array second, but with no recipients the file array is the first, as in
    // the last row.
    uint32_t recipients, files, failing;
};

TEST_F(SmiTest, FailedArrayAllocationSendsNothing) {
    files_ = {{first_.c_str(), "first.txt", 0}};
    const std::vector<AllocationCase> cases = {
        {"recipient array", 3, 1, 1}, {"file array", 3, 1, 2}, {"file array alone", 0, 1, 1}};
    MailHookStartJournal();
    for (const AllocationCase& row : cases) {
        SCOPED_TRACE(row.name);
        MailHookFailAllocation(row.failing);
        EXPECT_EQ(SMISENDMAIL(0, row.recipients, recipients_.data(), row.files, files_.data(), "S", "T", 0, 0, 0),
                  SMI_INSUFFICIENT_MEMORY);
        MailHookFailAllocation(0);
    }
    // The failure must come back before the mail system is called at all, not as a refusal by it.
    EXPECT_EQ(MailHookJournalCount("MAPISendMail"), 0u);
    EXPECT_EQ(inboxSize("bob"), 0u);
}

// Uses no fixture, so it resets the hooks itself before and after. The empty journal shows that no
// hooked call was made.
TEST(SmiSendDocuments, IsNotSupportedWhateverItIsGiven) {
    MailHookReset();
    MailHookStartJournal();
    EXPECT_EQ(SMISENDDOCUMENTS(0, nullptr, nullptr, nullptr, 0), SMI_NOT_SUPPORTED);
    EXPECT_EQ(SMISENDDOCUMENTS(0xFFFFFFFF, ";", "/etc/hostname", "hostname", 7), SMI_NOT_SUPPORTED);
    EXPECT_EQ(MailHookJournalSize(), 0u);
    MailHookReset();
}

}  // namespace
