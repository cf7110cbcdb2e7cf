/*
 * Sends composed and read messages through Simple MAPI into a local post office and checks
 * delivery, refusals and ownership. SendTest logs alice on, creates message_ and lets compose()
 * fill it; received() then reads a recipient's inbox back as its owner. The mail hooks journal the
 * Simple MAPI calls or make one fail on demand. A successful send releases the message, so the
 * test must clear its pointer, whereas a refused send leaves it open and still to be closed.
 * ReadFormTest adds a record built over a delivered message, which is closed by another route that
 * also deletes its attachment files.
 */
#include "compose/message_record.h"
#include "kernel.h"
#include "mailhooks.h"
#include "postoffice_fixture.h"
#include "session/session_record.h"
#include "simplemapi.h"
#include "vim.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Binary mode keeps line ends and zero bytes as they are on disk. A file that can't be opened
// gives an empty string, which shows up as a mismatch with the expected bytes.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Holds copies rather than pointers, because the Simple MAPI message they come from is freed
// before received() returns.
struct ReceivedMessage {
    std::string subject, noteText;
    std::vector<std::pair<ULONG, std::string>> recipients;  // class, address
    std::vector<std::pair<std::string, std::string>> files;  // shown name, bytes
};

class SendTest : public PostOfficeTest {
protected:
    // The order matters: the users must exist before alice can log on, and the session record
    // needs the handle of that logon before a message can be created on it.
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice", "Alice");
        addUser("bob", "Bob");
        addUser("carol", "Carol");
        ASSERT_EQ(MAPILogon(0, "alice", nullptr, 0, 0, &handle_), SUCCESS_SUCCESS);
        session_.mapiSession = static_cast<uint32_t>(handle_);
        ASSERT_EQ(VIMCREATEMESSAGE(&session_, "VIM_MAIL", &message_), VIM_SUCCESS);
        attachment_ = (root() / "data.bin").string();
        std::ofstream(attachment_, std::ios::binary) << binary_;
    }
    // The hooks are reset first, so that an armed failure can't hit the clean-up. A null message_
    // means that the test or a send has already released it. The message is closed while its
    // session is still logged on, and the post office goes last.
    void TearDown() override {
        MailHookReset();
        if (message_ != nullptr) {
            EXPECT_EQ(VIMCLOSEMESSAGE(message_), VIM_SUCCESS);
        }
        MAPILogoff(handle_, 0, 0, 0);
        PostOfficeTest::TearDown();
    }

    // Gives the message a subject, a note text, two recipients (bob as To, carol as Cc) and one
    // file. Tests rely on these counts and on both lists being non-empty.
    void compose() {
        ASSERT_EQ(VIMSETMESSAGEHEADER(message_, VIM_HEADER_SUBJECT, 6, "Report"), VIM_SUCCESS);
        for (auto [recipientClass, address] : {std::pair{VIM_RECIPIENT_TO, "bob"},
                                               std::pair{VIM_RECIPIENT_CC, "carol"}}) {
            VimRecipient recipient{};
            std::strcpy(recipient.address.value, address);
            ASSERT_EQ(VIMSETMESSAGERECIPIENT(message_, recipientClass, &recipient), VIM_SUCCESS);
        }
        VimItemData text{};
        // The size counts the six characters of "Hello\n" without the terminator.
        text.size = 6;
        text.buffer = const_cast<char*>("Hello\n");
        ASSERT_EQ(VIMSETMESSAGEITEM(message_, VIM_ITEM_NOTE_TEXT, "VIM_TEXT", 0, nullptr, &text), VIM_SUCCESS);
        VimItemData file{};
        // The file on disk is data.bin but is attached as shown.bin, so a test can tell the shown
        // name from the path.
        file.fileName = attachment_.data();
        ASSERT_EQ(VIMSETMESSAGEITEM(message_, VIM_ITEM_ATTACHED_FILE, nullptr, VIM_KIND_FILE, "shown.bin", &file),
                  VIM_SUCCESS);
    }

    // After a refused attempt: the message still goes out, is released by the send, and
    // bob's inbox holds the one copy.
    void expectSentOnce() {
        EXPECT_EQ(VIMSENDMESSAGE(message_, 0, nullptr), VIM_SUCCESS);
        message_ = nullptr;
        EXPECT_EQ(inboxSize("bob"), 1u);
    }

    // Counts the files in the new/ folder of the user's Maildir, where delivered mail stays until
    // a reader moves it to cur/.
    size_t inboxSize(const std::string& login) {
        auto folder = maildir(login) / "new";
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    // The first message of login's inbox, read through Simple MAPI as its owner.
    ReceivedMessage received(const std::string& login) {
        ReceivedMessage result;
        LHANDLE reader = 0;
        EXPECT_EQ(MAPILogon(0, login.c_str(), nullptr, 0, 0, &reader), SUCCESS_SUCCESS);
        char id[64] = {};
        EXPECT_EQ(MAPIFindNext(reader, 0, nullptr, nullptr, 0, 0, id), SUCCESS_SUCCESS);
        MapiMessage* message = nullptr;
        // MAPI_PEEK leaves the message unread. Attachments are written to temporary files, whose
        // paths come back in lpszPathName.
        EXPECT_EQ(MAPIReadMail(reader, 0, id, MAPI_PEEK, 0, &message), SUCCESS_SUCCESS);
        // A failed expectation doesn't stop the function, so the pointer may still be null here.
        if (message != nullptr) {
            result.subject = message->lpszSubject ? message->lpszSubject : "";
            result.noteText = message->lpszNoteText ? message->lpszNoteText : "";
            for (ULONG i = 0; i < message->nRecipCount; ++i)
                result.recipients.emplace_back(message->lpRecips[i].ulRecipClass,
                                               message->lpRecips[i].lpszAddress);
            for (ULONG i = 0; i < message->nFileCount; ++i)
                result.files.emplace_back(message->lpFiles[i].lpszFileName,
                                          fileBytes(message->lpFiles[i].lpszPathName));
        }
        MAPIFreeBuffer(message);
        MAPILogoff(reader, 0, 0, 0);
        return result;
    }

    LHANDLE handle_ = 0;
    VimSession session_{};
    VimMessage* message_ = nullptr;
    std::string attachment_;
    // The explicit length of 14 is needed because the text starts with a zero byte, at which a
    // plain C string would end. It covers six single bytes, the seven characters of " binary" and
    // the final zero.
    const std::string binary_{"\x00\x01\xff\r\n\x80 binary\x00", 14};
};

// Returns the first journal entry with this name; callers that need there to be just one check the
// count themselves. If there is none, the test is marked as failed and the returned entry has no
// meaning.
MailHookCall onlyCall(const char* name) {
    MailHookCall call{};
    for (size_t i = 0; i < MailHookJournalSize(); ++i) {
        MailHookJournalAt(i, &call);
        if (std::strcmp(call.call, name) == 0) return call;
    }
    ADD_FAILURE() << "no call of " << name;
    return call;
}

TEST_F(SendTest, SentMessageReachesEveryRecipientAndIsReleased) {
    compose();
    // The journal starts after compose(), so it covers the send alone.
    MailHookStartJournal();
    // The second argument is accepted with an arbitrary value, and the flags checked below are
    // still 0, so it isn't handed on as Simple MAPI flags.
    EXPECT_EQ(VIMSENDMESSAGE(message_, 0xDEADBEEF, nullptr), VIM_SUCCESS);
    message_ = nullptr;  // released by the send; LeakSanitizer checks that it was
    ASSERT_EQ(MailHookJournalCount("MAPISendMail"), 1u);
    MailHookCall call = onlyCall("MAPISendMail");
    EXPECT_EQ(call.args[0], 0u);       // flags: no dialog
    EXPECT_EQ(call.args[1], handle_);  // the message's session
    // Next come the recipient count and the file count, 2 and 1 as compose() made them.
    EXPECT_EQ(call.args[2], 2u);
    EXPECT_EQ(call.args[3], 1u);
    for (const char* login : {"bob", "carol"}) {
        SCOPED_TRACE(login);
        ReceivedMessage got = received(login);
        EXPECT_EQ(got.subject, "Report");
        EXPECT_EQ(got.noteText, "Hello\n");
        ASSERT_EQ(got.files.size(), 1u);
        EXPECT_EQ(got.files[0].first, "shown.bin");
        EXPECT_EQ(got.files[0].second, binary_);
        ASSERT_EQ(got.recipients.size(), 2u);
        EXPECT_EQ(got.recipients[0].first, MAPI_TO);
        EXPECT_EQ(got.recipients[1].first, MAPI_CC);
    }
}

TEST_F(SendTest, OptionsAreRefusedAndTheMessageStaysSendable) {
    compose();
    // Any object will do: the refusal depends on the pointer being non-null, and the empty journal
    // shows that it comes before the mail system is called.
    int options = 0;
    MailHookStartJournal();
    EXPECT_EQ(VIMSENDMESSAGE(message_, 0, &options), VIM_NOT_SUPPORTED);
    EXPECT_EQ(MailHookJournalCount("MAPISendMail"), 0u);
    expectSentOnce();
}

TEST_F(SendTest, NullAndHollowMessagesSendNothing) {
    MailHookStartJournal();
    EXPECT_EQ(VIMSENDMESSAGE(nullptr, 0, nullptr), VIM_INVALID_OBJECT);
    // The session is a live one, which leaves the null content as the reason for the refusal.
    VimMessage hollow{session_.mapiSession, nullptr, 0, &session_};
    EXPECT_EQ(VIMSENDMESSAGE(&hollow, 0, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(MailHookJournalCount("MAPISendMail"), 0u);
}

struct Refusal {
    uint32_t result;
    VimStatus expected;
};

// The C structs have no comparison of their own, and the defaulted one in Snapshot needs these.
// Pointers are compared by address, so a string moved to another block counts as a change even if
// its text is the same.
bool operator==(const MapiMessage& a, const MapiMessage& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool operator==(const MapiRecipDesc& a, const MapiRecipDesc& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool operator==(const MapiFileDesc& a, const MapiFileDesc& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the message holds, block by block, to show that a refused send changed nothing.
struct Snapshot {
    // The message needs a subject, a note text and at least one recipient and one file, because
    // all four are dereferenced here. compose() provides them.
    explicit Snapshot(const MapiMessage& m)
        : message(m),
          subject(m.lpszSubject),
          noteText(m.lpszNoteText),
          firstRecipient(m.lpRecips[0]),
          firstFile(m.lpFiles[0]) {}
    bool operator==(const Snapshot&) const = default;

    MapiMessage message;
    std::string subject, noteText;
    MapiRecipDesc firstRecipient;
    MapiFileDesc firstFile;
};

TEST_F(SendTest, RefusedSendKeepsTheMessageAsItWas) {
    const std::vector<Refusal> refusals = {
        {MAPI_E_INSUFFICIENT_MEMORY, VIM_INSUFFICIENT_MEMORY}, {MAPI_USER_ABORT, VIM_FAILURE},
        {MAPI_E_FAILURE, VIM_FAILURE},           {MAPI_E_LOGIN_FAILURE, VIM_FAILURE},
        {MAPI_E_UNKNOWN_RECIPIENT, VIM_FAILURE}, {MAPI_E_ATTACHMENT_NOT_FOUND, VIM_FAILURE},
        {MAPI_E_INVALID_SESSION, VIM_FAILURE},   {0xFFFFFFFF, VIM_FAILURE},
    };
    compose();
    // This copy covers the record itself. Changes behind its content pointer are caught by the
    // Snapshot.
    VimMessage recordBefore = *message_;
    Snapshot before(*message_->mapiMessage);
    for (const Refusal& row : refusals) {
        SCOPED_TRACE(row.result);
        // One failure is armed per row, so the final send after the loop goes through to the mail
        // system.
        MailHookFail("MAPISendMail", 1, row.result);
        EXPECT_EQ(VIMSENDMESSAGE(message_, 0, nullptr), row.expected);
        EXPECT_EQ(std::memcmp(message_, &recordBefore, sizeof recordBefore), 0);
        EXPECT_TRUE(Snapshot(*message_->mapiMessage) == before);
    }
    EXPECT_EQ(inboxSize("bob"), 0u);
    expectSentOnce();
}

TEST_F(SendTest, MailSystemRefusalsLeaveTheMessageOpen) {
    compose();
    // The file is removed after it was attached, so the send is what finds it missing. The message
    // keeps its attachment entry all the same.
    std::filesystem::remove(attachment_);
    EXPECT_EQ(VIMSENDMESSAGE(message_, 0, nullptr), VIM_FAILURE);
    EXPECT_EQ(message_->mapiMessage->nFileCount, 1u);

    VimMessage* empty = nullptr;
    ASSERT_EQ(VIMCREATEMESSAGE(&session_, "VIM_MAIL", &empty), VIM_SUCCESS);
    MailHookStartJournal();
    EXPECT_EQ(VIMSENDMESSAGE(empty, 0, nullptr), VIM_FAILURE);
    EXPECT_EQ(onlyCall("MAPISendMail").args[2], 0u);  // no recipients, passed on as they are
    // The refused send did not release this second message, and TearDown knows only message_, so
    // it is closed here.
    EXPECT_EQ(VIMCLOSEMESSAGE(empty), VIM_SUCCESS);
    EXPECT_EQ(inboxSize("bob"), 0u);
}

// The post office's domain is known at run time, so the text carries this word in its place until
// SetUp replaces it.
constexpr const char* placeholderDomain = "DOMAIN";
constexpr const char* messageWithTwoAttachments =
    "From: Bob <bob@DOMAIN>\r\n"
    "To: Alice <alice@DOMAIN>\r\n"
    "Subject: Two files\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n"
    "\r\n"
    "--b\r\nContent-Type: text/plain\r\n\r\nSee the files.\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename=\"one.bin\"\r\n\r\nfirst\r\n"
    "--b\r\nContent-Type: application/octet-stream\r\n"
    "Content-Disposition: attachment; filename=\"two.bin\"\r\n\r\nsecond\r\n"
    "--b--\r\n";

// A read-form record as the reading side makes one, over a message of alice's inbox.
class ReadFormTest : public SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        std::string text = messageWithTwoAttachments;
        // The search starts again from the beginning after each replacement. It ends because no
        // placeholder is left, which requires that the domain itself doesn't contain the word.
        for (size_t at; (at = text.find(placeholderDomain)) != std::string::npos;)
            text.replace(at, std::strlen(placeholderDomain), postOffice().domain());
        deliver("alice", text);
        char id[64] = {};
        ASSERT_EQ(MAPIFindNext(handle_, 0, nullptr, nullptr, 0, 0, id), SUCCESS_SUCCESS);
        MapiMessage* content = nullptr;
        ASSERT_EQ(MAPIReadMail(handle_, 0, id, MAPI_PEEK, 0, &content), SUCCESS_SUCCESS);
        ASSERT_EQ(content->nFileCount, 2u);
        // The paths are copied now because closing the record frees the content that holds them.
        for (ULONG i = 0; i < content->nFileCount; ++i) paths_.push_back(content->lpFiles[i].lpszPathName);
        // The record is a kernel block because closing it releases it. It has the fromMailSystem
        // flag and a null session pointer, unlike a composed message.
        read_ = static_cast<VimMessage*>(KernelAlloc(sizeof(VimMessage)));
        *read_ = VimMessage{session_.mapiSession, content, vimbridge::fromMailSystem, nullptr};
    }
    // The record is closed before the base class logs off the session it was read with.
    void TearDown() override {
        if (read_ != nullptr) {
            EXPECT_EQ(VIMCLOSEMESSAGE(read_), VIM_SUCCESS);
        }
        SendTest::TearDown();
    }

    VimMessage* read_ = nullptr;
    std::vector<std::string> paths_;
};

TEST_F(ReadFormTest, SettersRefuseItAndChangeNothing) {
    // This copies the pointers but not what they point to, so the note text is kept separately to
    // notice a change made in place.
    MapiMessage before = *read_->mapiMessage;
    std::string noteText = before.lpszNoteText;
    VimRecipient recipient{};
    std::strcpy(recipient.address.value, "bob");
    VimItemData text{};
    text.size = 1;
    text.buffer = const_cast<char*>("x");
    VimItemData file{};
    file.fileName = attachment_.data();
    // The arguments are of the kind a composed message accepts, so the refusals come from the form
    // of the record.
    EXPECT_EQ(VIMSETMESSAGEHEADER(read_, VIM_HEADER_SUBJECT, 1, "x"), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMSETMESSAGERECIPIENT(read_, VIM_RECIPIENT_TO, &recipient), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMSETMESSAGEITEM(read_, VIM_ITEM_NOTE_TEXT, "VIM_TEXT", 0, nullptr, &text), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMSETMESSAGEITEM(read_, VIM_ITEM_ATTACHED_FILE, nullptr, VIM_KIND_FILE, "x", &file),
              VIM_INVALID_OBJECT);
    EXPECT_TRUE(before == *read_->mapiMessage);
    EXPECT_EQ(noteText, read_->mapiMessage->lpszNoteText);
}

TEST_F(ReadFormTest, ClosingDeletesTheTemporaryFilesAndFreesThroughSimpleMapi) {
    for (const std::string& path : paths_) EXPECT_TRUE(std::filesystem::exists(path)) << path;
    MailHookStartJournal();
    EXPECT_EQ(VIMCLOSEMESSAGE(read_), VIM_SUCCESS);
    read_ = nullptr;
    // The content is a Simple MAPI buffer, so one MAPIFreeBuffer call gives it back. The
    // attachment files are not part of that buffer and have to be deleted separately.
    EXPECT_EQ(MailHookJournalCount("MAPIFreeBuffer"), 1u);
    for (const std::string& path : paths_) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

TEST_F(ReadFormTest, SendingItUnchangedClosesItTheReadWay) {
    MailHookStartJournal();
    EXPECT_EQ(VIMSENDMESSAGE(read_, 0, nullptr), VIM_SUCCESS);
    read_ = nullptr;
    // The record is sent from the content it was read with. Its temporary files are needed as
    // attachments during the send, so they may go only after it has succeeded.
    EXPECT_EQ(MailHookJournalCount("MAPISendMail"), 1u);
    EXPECT_EQ(MailHookJournalCount("MAPIFreeBuffer"), 1u);
    for (const std::string& path : paths_) EXPECT_FALSE(std::filesystem::exists(path)) << path;
}

}  // namespace
