/*
 * Checks the two uses of the mail hooks around the Simple MAPI calls: a journal of calls with
 * their arguments, and faults that make a chosen call return a given result. The journal test
 * makes a fixed series of calls and compares the entries by position, so the order of the calls
 * and of its table must agree. The fault test arms a call, makes it, and then looks through other
 * calls or the mailbox files for any effect it had.
 */
#include "mapi_fixture.h"

#include "mailhooks.h"

#include <cstring>
#include <functional>

using HooksTest = SimpleMapiTest;

TEST_F(HooksTest, JournalsEveryCallWithItsArgumentsButNoPassword) {
    deliver("carol", "Subject: one\n\nx\n");
    // Started before the logon, which must be the first entry.
    MailHookStartJournal();
    LHANDLE carol = logon("carol", "secret");
    char id[65] = "";
    ASSERT_EQ(MAPIFindNext(carol, 0, nullptr, id, MAPI_UNREAD_ONLY, 0, id), SUCCESS_SUCCESS);
    // The returned message is dropped at once, and releasing it makes the MAPIFreeBuffer entry
    // that follows the read in the table.
    read(carol, id, MAPI_PEEK | MAPI_ENVELOPE_ONLY);
    Letter{"s", "n", {{MAPI_TO, nullptr, "bob"}}, {}}.send(carol);
    MAPIDeleteMail(carol, 0, id, 0, 0);
    logoff(carol);

    struct Row {
        const char* call;
        std::vector<uint64_t> args;
        std::string text;
    } rows[] = {
        {"MAPILogon", {0}, "carol"},
        {"MAPIFindNext", {MAPI_UNREAD_ONLY, carol}, ""},
        {"MAPIReadMail", {MAPI_PEEK | MAPI_ENVELOPE_ONLY, carol}, id},
        {"MAPIFreeBuffer", {}, ""},
        {"MAPISendMail", {0, carol, 1, 0}, ""},
        {"MAPIDeleteMail", {0, carol}, id},
        {"MAPILogoff", {0, carol}, ""},
    };
    // An exact count: a call that the library made to itself and journaled would show up here as
    // an extra entry.
    ASSERT_EQ(MailHookJournalSize(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].call);
        MailHookCall entry{};
        ASSERT_TRUE(MailHookJournalAt(i, &entry));
        EXPECT_STREQ(entry.call, rows[i].call);
        EXPECT_EQ(entry.text, rows[i].text);
        EXPECT_EQ(std::strstr(entry.text, "secret"), nullptr);
        if (std::strcmp(entry.call, "MAPIFreeBuffer") == 0) continue;  // the block's address
        ASSERT_EQ(entry.argCount, rows[i].args.size());
        for (size_t a = 0; a < rows[i].args.size(); ++a) EXPECT_EQ(entry.args[a], rows[i].args[a]) << a;
    }
}

// Where a call has an output, act returns success if that output was touched. As each row expects
// an error code, such a write fails the comparison.
TEST_F(HooksTest, AFaultReturnsItsResultWithoutActing) {
    std::string id = deliver("bob", "Subject: one\n\nx\n");
    LHANDLE bob = logon("bob");
    struct Row {
        const char* call;
        ULONG result;
        std::function<ULONG()> act;
        std::function<bool()> untouched;
    } rows[] = {
        {"MAPILogon", MAPI_E_TOO_MANY_SESSIONS,
         [&] {
             LHANDLE session = 0;
             ULONG result = MAPILogon(0, "bob", nullptr, 0, 0, &session);
             return session == 0 ? result : SUCCESS_SUCCESS;
         },
         [] { return true; }},
        {"MAPISendMail", MAPI_E_INSUFFICIENT_MEMORY,
         [&] { return Letter{"s", "n", {{MAPI_TO, nullptr, "alice"}}, {}}.send(bob); },
         [&] { return messageFiles("alice") == 0; }},
        {"MAPIFindNext", MAPI_E_FAILURE,
         [&] {
             char out[65] = "unchanged";
             ULONG result = MAPIFindNext(bob, 0, nullptr, nullptr, 0, 0, out);
             return std::strcmp(out, "unchanged") == 0 ? result : SUCCESS_SUCCESS;
         },
         [] { return true; }},
        {"MAPIReadMail", MAPI_E_INSUFFICIENT_MEMORY,
         [&] {
             MapiMessage* message = nullptr;
             return MAPIReadMail(bob, 0, id.c_str(), 0, 0, &message);
         },
         [&] { return (read(bob, id)->flFlags & MAPI_UNREAD) != 0; }},
        {"MAPIDeleteMail", MAPI_E_FAILURE, [&] { return MAPIDeleteMail(bob, 0, id.c_str(), 0, 0); },
         [&] { return inbox(bob).size() == 1; }},
        {"MAPILogoff", MAPI_E_FAILURE, [&] { return MAPILogoff(bob, 0, 0, 0); },
         [&] { return inbox(bob).size() == 1; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Armed for one call. The MAPIReadMail row depends on that, since its check reads the
        // message again through the same function and needs it to work.
        MailHookFail(row.call, 1, row.result);
        EXPECT_EQ(row.act(), row.result);
        EXPECT_TRUE(row.untouched());
    }
    // Tested apart from the table because it needs a real block. The refused call must leave the
    // block allocated, or the second one would free it twice.
    MailHookFail("MAPIFreeBuffer", 1, MAPI_E_FAILURE);
    MapiMessage* message = nullptr;
    ASSERT_EQ(MAPIReadMail(bob, 0, id.c_str(), MAPI_PEEK, 0, &message), SUCCESS_SUCCESS);
    EXPECT_EQ(MAPIFreeBuffer(message), MAPI_E_FAILURE);
    EXPECT_EQ(MAPIFreeBuffer(message), SUCCESS_SUCCESS);
}
