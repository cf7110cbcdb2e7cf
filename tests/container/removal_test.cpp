/*
 * Checks that VIMREMOVEMESSAGE deletes exactly the message a reference names, and what it answers
 * otherwise. Each test first delivers and lists messages, because removal works only on slots the
 * container already knows. Results are then judged from three sides: the files left in the
 * Maildir, the journal of mail system calls, and the container's table, which keeps its slots
 * after a removal.
 */
#include "container/inbox_fixture.h"
#include "container/container_record.h"

#include <filesystem>

namespace {

// The helpers look at a removal from outside: at the Maildir on disk and at what the container can
// still open.
class RemovalTest : public InboxTest {
protected:
    // Delivers count numbered messages and lists them, so that the container knows each.
    std::vector<std::string> deliverAndList(int count) {
        std::vector<std::string> ids;
        for (int number = 1; number <= count; ++number) ids.push_back(deliverMail({"m" + std::to_string(number)}));
        VimReference position{};
        // Listing is what fills the container's table. It has room for 10 subjects, so count must
        // not be larger.
        EXPECT_EQ(listSubjects(container_, position, 1, 10).count, count);
        return ids;
    }
    size_t filesInMaildir() {
        size_t files = 0;
        // Both folders are counted, so a message still counts if it moves from new to cur when it
        // is marked seen.
        for (const char* folder : {"new", "cur"})
            for (const auto& entry : std::filesystem::directory_iterator(maildir(login) / folder)) {
                (void)entry;
                ++files;
            }
        return files;
    }
    std::string subjectAt(uint32_t slot) {
        VimMessage* message = nullptr;
        // A fixed text stands for a message that will not open, so tests can compare a removed
        // slot like any subject.
        if (VIMOPENMESSAGE(container_, VimReference{1, slot}, 0, &message) != VIM_SUCCESS) return "(cannot open)";
        char subject[16] = "";
        VimAttributeDescriptor descriptor{VIM_HEADER_SUBJECT, sizeof subject, subject};
        EXPECT_EQ(VIMGETMESSAGEHEADER(message, 1, &descriptor), VIM_SUCCESS);
        EXPECT_EQ(VIMCLOSEMESSAGE(message), VIM_SUCCESS);
        return subject;
    }
};

TEST_F(RemovalTest, DeletesTheMessageAndPassesItsIdentifierWithFlagsZero) {
    std::vector<std::string> ids = deliverAndList(1);
    // Started after the listing, so that the deletion is the journal's first entry.
    MailHookStartJournal();
    EXPECT_EQ(VIMREMOVEMESSAGE(container_, VimReference{1, 0}), VIM_SUCCESS);
    EXPECT_EQ(filesInMaildir(), 0u);
    ASSERT_EQ(MailHookJournalSize(), 1u);
    MailHookCall call{};
    ASSERT_TRUE(MailHookJournalAt(0, &call));
    EXPECT_STREQ(call.call, "MAPIDeleteMail");
    EXPECT_EQ(call.args[0], 0u);
    EXPECT_EQ(call.args[1], session_.mapiSession);
    EXPECT_EQ(call.text, ids[0]);
    // The same reference again reaches the mail system, which no longer holds the message.
    EXPECT_EQ(VIMREMOVEMESSAGE(container_, VimReference{1, 0}), VIM_BAD_PARAM);
    ASSERT_TRUE(MailHookJournalAt(1, &call));
    EXPECT_EQ(call.text, ids[0]);
    // The removed message keeps its slot in the table; only the mailbox lost it.
    EXPECT_EQ(container_->knownCount, 1u);
}

TEST_F(RemovalTest, ReferencesOfNoMessageTheContainerHasMetAreRefusedUnasked) {
    deliverAndList(1);
    // This message is in the mailbox but was not listed, so the container knows one message out of
    // two. Index 1 is therefore refused, although lookupMessage would go and search for it.
    deliverMail({"not yet met"});
    struct Row {
        const char* name;
        VimContainer* container;
        VimReference reference;
        VimStatus expected;
    };
    const Row rows[] = {
        {"null container", nullptr, {1, 0}, VIM_INVALID_OBJECT},
        {"index equal to the known count", container_, {1, 1}, VIM_BAD_PARAM},
        {"index far past it", container_, {1, 0xFFFFFFFFu}, VIM_BAD_PARAM},
        {"the start position", container_, {0, 0}, VIM_BAD_PARAM},
        {"kind 2", container_, {2, 0}, VIM_BAD_PARAM},
    };
    MailHookStartJournal();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(VIMREMOVEMESSAGE(row.container, row.reference), row.expected);
    }
    EXPECT_EQ(MailHookJournalSize(), 0u);
    EXPECT_EQ(filesInMaildir(), 2u);
    EXPECT_EQ(container_->knownCount, 1u);
}

TEST_F(RemovalTest, EachAnswerOfTheMailSystemHasItsStatus) {
    deliverAndList(1);
    struct Row {
        uint32_t result;
        VimStatus expected;
    };
    // Only lack of memory and an invalid message have a status of their own; other errors, even an
    // unknown code such as 0xFFFFFFFF, become VIM_FAILURE.
    const Row rows[] = {
        {SUCCESS_SUCCESS, VIM_SUCCESS},
        {MAPI_USER_ABORT, VIM_FAILURE},
        {MAPI_E_FAILURE, VIM_FAILURE},
        {MAPI_E_LOGIN_FAILURE, VIM_FAILURE},
        {MAPI_E_DISK_FULL, VIM_FAILURE},
        {MAPI_E_INSUFFICIENT_MEMORY, VIM_INSUFFICIENT_MEMORY},
        {MAPI_E_INVALID_MESSAGE, VIM_BAD_PARAM},
        {MAPI_E_INVALID_SESSION, VIM_FAILURE},
        {0xFFFFFFFFu, VIM_FAILURE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        // The planted result replaces the real deletion, even in the success row, so the same
        // reference serves each row.
        MailHookFail("MAPIDeleteMail", 1, row.result);
        EXPECT_EQ(VIMREMOVEMESSAGE(container_, VimReference{1, 0}), row.expected);
    }
    // None of the faked answers touched the mailbox.
    EXPECT_EQ(filesInMaildir(), 1u);
}

TEST_F(RemovalTest, OtherReferencesKeepTheirMeaning) {
    deliverAndList(3);
    ASSERT_EQ(VIMREMOVEMESSAGE(container_, VimReference{1, 1}), VIM_SUCCESS);
    EXPECT_EQ(filesInMaildir(), 2u);
    EXPECT_EQ(container_->knownCount, 3u);
    EXPECT_EQ(subjectAt(0), "m1");
    EXPECT_EQ(subjectAt(2), "m3");
    EXPECT_EQ(subjectAt(1), "(cannot open)");
    // A listing goes on after the removed message's place; one delivered since is found.
    deliverMail({"m4"});
    // Slot 1 held the removed m2. Skipping 1 from there starts at slot 2, which is m3, and the
    // listing then goes on past the known slots to m4.
    VimReference position{1, 1};
    Listing listing = listSubjects(container_, position, 1, 10);
    EXPECT_EQ(listing.status, VIM_SUCCESS);
    EXPECT_EQ(listing.subjects, (std::vector<std::string>{"m3", "m4"}));
}

}  // namespace
