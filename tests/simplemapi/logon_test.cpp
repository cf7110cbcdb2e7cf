/*
 * Checks who may open a Simple MAPI session and what the handle is worth afterwards. A logon has
 * to match login and password, the handle it gives works until logoff, and each session reaches
 * its own user's mailbox only. A logon also sets the workstation user, state that outlives the
 * call and that the post office library reports.
 */
#include "mapi_fixture.h"

#include "workstation.h"

#include <set>

using LogonTest = SimpleMapiTest;

TEST_F(LogonTest, ChecksLoginAndPassword) {
    struct Row {
        const char* name;
        const char* login;
        const char* password;
        ULONG result;
    } rows[] = {
        {"right password", "carol", "secret", SUCCESS_SUCCESS},
        {"login in other case", "CAROL", "secret", SUCCESS_SUCCESS},
        {"wrong password", "carol", "Secret", MAPI_E_LOGIN_FAILURE},
        {"missing password", "carol", nullptr, MAPI_E_LOGIN_FAILURE},
        {"empty password", "carol", "", MAPI_E_LOGIN_FAILURE},
        {"account without password", "alice", nullptr, SUCCESS_SUCCESS},
        {"account without password, empty one", "alice", "", SUCCESS_SUCCESS},
        {"account without password, one given", "alice", "secret", MAPI_E_LOGIN_FAILURE},
        {"unknown login", "mallory", "secret", MAPI_E_LOGIN_FAILURE},
        {"no login", nullptr, nullptr, MAPI_E_LOGIN_FAILURE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LHANDLE session = 0;
        ASSERT_EQ(MAPILogon(0, row.login, row.password, 0, 0, &session), row.result);
        if (row.result != SUCCESS_SUCCESS) continue;
        EXPECT_NE(session, 0u);
        // The handle must fit in 32 bits, however wide LHANDLE is.
        EXPECT_LE(session, 0xFFFFFFFFu);
        EXPECT_EQ(MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
    }
}

TEST_F(LogonTest, HandlesAreDistinctAndDieAtLogoff) {
    std::set<LHANDLE> handles;
    // None of the three is logged off in between, so a set of size 3 proves that sessions of one
    // user open at the same time get different handles.
    for (int i = 0; i < 3; ++i) handles.insert(logon("alice"));
    EXPECT_EQ(handles.size(), 3u);
    LHANDLE session = *handles.begin();
    logoff(session);
    EXPECT_EQ(MAPILogoff(session, 0, 0, 0), MAPI_E_INVALID_SESSION);
    EXPECT_EQ(MAPILogoff(0, 0, 0, 0), MAPI_E_INVALID_SESSION);
    char id[65] = "";
    // A dead handle is refused by the mailbox calls too, not just by a second logoff.
    EXPECT_EQ(MAPIFindNext(session, 0, nullptr, id, 0, 0, id), MAPI_E_INVALID_SESSION);
}

TEST_F(LogonTest, MakesItsUserTheWorkstationUser) {
    logon("bob");
    EXPECT_EQ(postoffice::workstationUser(), "bob");
}

TEST_F(LogonTest, SessionSeesOnlyItsOwnMailbox) {
    deliver("bob", "Subject: for bob\n\nhello\n");
    EXPECT_TRUE(inbox(logon("alice")).empty());
    EXPECT_EQ(inbox(logon("bob")).size(), 1u);
}
