/*
 * Delivers mail through the inbox fixture, then opens, reads, marks and closes it through the VIM
 * calls, while a hook journal records the Simple MAPI calls made beneath. A zero reference asks
 * for the message after the last known one and makes its slot known; kind 1 with an index names a
 * known slot. Opening must not disturb the unread mark, and an opened message must outlive both
 * its siblings and the container.
 */
#include "compose/message_record.h"
#include "container/inbox_fixture.h"

#include <filesystem>

namespace {

class OpenTest : public InboxTest {
protected:
    // The unread mark of message slot as a listing reports it.
    uint16_t unreadMark(uint32_t slot) {
        // Neither 0 nor 1, so a call that writes nothing cannot pass for a real mark.
        uint16_t unread = 9;
        VimAttributeDescriptor descriptor{VIM_HEADER_UNREAD, 2, &unread};
        // The listing steps on by 1 from the position given, so it has to start one slot earlier.
        // For slot 0 the unsigned index wraps to 0xFFFFFFFF, and the step brings it back to 0.
        VimReference position{1, slot - 1};
        uint16_t count = 1;
        uint16_t more = 0;
        EXPECT_EQ(VIMENUMERATEMESSAGES(container_, &position, 1, 1, &descriptor, &count, VIM_FILTER_NONE, nullptr, 0,
                                       &more),
                  VIM_SUCCESS);
        return unread;
    }
    std::string subjectOf(VimMessage* message) {
        char subject[64] = "";
        VimAttributeDescriptor descriptor{VIM_HEADER_SUBJECT, sizeof subject, subject};
        EXPECT_EQ(VIMGETMESSAGEHEADER(message, 1, &descriptor), VIM_SUCCESS);
        return subject;
    }
    // A failed open is reported here but still returns, possibly with null, so callers assert on
    // the pointer before they look inside it.
    VimMessage* open(VimReference reference) {
        VimMessage* message = nullptr;
        EXPECT_EQ(VIMOPENMESSAGE(container_, reference, 0xDEADBEEF, &message), VIM_SUCCESS);
        return message;
    }
    // The second part gives the mail system a file to write out on opening, whose lifetime the
    // test can then follow.
    void deliverWithAttachment(const std::string& subject) {
        deliver(login,
                "From: Ann <ann@example.org>\r\nTo: reader@example.org\r\nSubject: " + subject +
                    "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
                    "--b\r\nContent-Type: text/plain\r\n\r\nSee attached.\r\n"
                    "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; "
                    "filename=data.bin\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n--b--\r\n");
    }
};

TEST_F(OpenTest, ReadingLeavesAMessageUnreadUntilItIsMarked) {
    deliverWithAttachment("with attachment");
    VimReference start{};
    VimMessage* message = open(start);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(subjectOf(message), "with attachment");
    ASSERT_EQ(message->mapiMessage->nFileCount, 1u);
    // Copied into a path of its own, because the record that holds the name is gone once the
    // message is closed.
    std::filesystem::path attachment = message->mapiMessage->lpFiles[0].lpszPathName;
    EXPECT_TRUE(std::filesystem::exists(attachment));
    char text[64];
    VimItemData data{sizeof text, text, 0, nullptr};
    ASSERT_EQ(VIMGETMESSAGEITEM(message, VimReference{1, 0}, "VIM_TEXT", 0, &data), VIM_SUCCESS);
    // rfind from position 0 tests for a prefix, so line ends after the text do not matter.
    EXPECT_EQ(std::string(text).rfind("See attached.", 0), 0u);
    EXPECT_EQ(VIMCLOSEMESSAGE(message), VIM_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(attachment));
    EXPECT_EQ(unreadMark(0), 1);

    // Started only now, so that entry 0 is the read made by the marking and not one made by the
    // open.
    MailHookStartJournal();
    EXPECT_EQ(VIMMARKMESSAGEASREAD(container_, VimReference{1, 0}), VIM_SUCCESS);
    MailHookCall call{};
    ASSERT_TRUE(MailHookJournalAt(0, &call));
    EXPECT_STREQ(call.call, "MAPIReadMail");
    // The flag stands alone: MAPI_PEEK beside it would leave the message unread, and without it
    // attachment files would be written for nothing.
    EXPECT_EQ(call.args[0], uint64_t{MAPI_SUPPRESS_ATTACH});
    EXPECT_EQ(unreadMark(0), 0);
}

TEST_F(OpenTest, OpenedMessagesAreIndependentOfEachOtherAndOfTheContainer) {
    deliverMail({"first"});
    deliverMail({"second"});
    MailHookStartJournal();
    VimMessage* first = open(VimReference{});
    VimMessage* again = open(VimReference{1, 0});
    EXPECT_EQ(MailHookJournalCount("MAPIFindNext"), 1u);  // the second open knew the slot
    MailHookCall call{};
    // Entry 0 is the search for the first message, entry 1 the read that follows. MAPI_PEEK is
    // what keeps an opened message unread.
    ASSERT_TRUE(MailHookJournalAt(1, &call));
    EXPECT_EQ(call.args[0], uint64_t{MAPI_PEEK});
    VimMessage* second = open(VimReference{});
    ASSERT_NE(first, nullptr);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(second, nullptr);
    // Separate contents for the same slot: closing one may not free what the other still reads.
    EXPECT_NE(first->mapiMessage, again->mapiMessage);
    EXPECT_EQ(first->flags, 1u);
    EXPECT_EQ(first->session, nullptr);
    EXPECT_EQ(first->mapiSession, session_.mapiSession);
    EXPECT_EQ(subjectOf(second), "second");
    EXPECT_EQ(VIMCLOSEMESSAGE(first), VIM_SUCCESS);
    EXPECT_EQ(VIMCLOSEMESSAGECONTAINER(container_), VIM_SUCCESS);
    container_ = nullptr;
    EXPECT_EQ(subjectOf(again), "first");
    EXPECT_EQ(VIMCLOSEMESSAGE(again), VIM_SUCCESS);
    EXPECT_EQ(VIMCLOSEMESSAGE(second), VIM_SUCCESS);
}

TEST_F(OpenTest, Failures) {
    deliverMail({"only"});
    // A non-null marker that is never dereferenced; it makes a null written by the call visible.
    VimMessage* message = reinterpret_cast<VimMessage*>(this);
    // The output pointer is null as well, so this result shows that the container is checked
    // first.
    EXPECT_EQ(VIMOPENMESSAGE(nullptr, VimReference{}, 0, nullptr), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMOPENMESSAGE(container_, VimReference{}, 0, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMOPENMESSAGE(container_, VimReference{2, 0}, 0, &message), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMMARKMESSAGEASREAD(nullptr, VimReference{}), VIM_INVALID_OBJECT);
    EXPECT_EQ(VIMMARKMESSAGEASREAD(container_, VimReference{1, 1}), VIM_INVALID_OBJECT);

    struct Row {
        const char* name;
        uint32_t result;  // of MAPIReadMail; 0: the record's allocation fails
        VimStatus expected;
    };
    const Row rows[] = {
        {"out of memory", MAPI_E_INSUFFICIENT_MEMORY, VIM_INSUFFICIENT_MEMORY},
        {"refused", MAPI_E_INVALID_MESSAGE, VIM_FAILURE},
        {"record not allocated", 0, VIM_INSUFFICIENT_MEMORY},
    };
    VimReference known{};
    EXPECT_EQ(VIMMARKMESSAGEASREAD(container_, known), VIM_SUCCESS);  // resolves and records slot 0
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.result != 0) {
            // Armed once for the marking and once more for the open, since both calls read the
            // message.
            MailHookFail("MAPIReadMail", 1, row.result);
            EXPECT_EQ(VIMMARKMESSAGEASREAD(container_, VimReference{1, 0}), row.expected);
            MailHookFail("MAPIReadMail", 1, row.result);
        } else {
            MailHookFailAllocation(1);
        }
        message = reinterpret_cast<VimMessage*>(this);
        EXPECT_EQ(VIMOPENMESSAGE(container_, VimReference{1, 0}, 0, &message), row.expected);
        if (row.result == 0) {
            EXPECT_EQ(message, nullptr);
        }
        // Clears what a row has armed, so that it cannot fail a call of the next row.
        MailHookReset();
    }
    // No message follows the last known one: the mail system refuses the empty identifier.
    EXPECT_EQ(VIMOPENMESSAGE(container_, VimReference{}, 0, &message), VIM_FAILURE);
}

}  // namespace
