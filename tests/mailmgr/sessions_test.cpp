// Mail-manager logons, the user's name, name-service sessions.
#include "name_service_fixture.h"
#include "simplemapi.h"

using namespace nstest;

namespace {

// SetUp has already logged alice on. Tests that log on again keep their own handles and close
// them, because TearDown ends only mail_ and session_.
class SessionTest : public NameServiceTest {};

// 8 header bytes, then the name.
TEST_F(SessionTest, UserNameIsTheDisplayNameElseTheLogin) {
    struct Row {
        const char* login;
        const char* name;
    };
    for (const Row& row : {Row{"alice", "Alice Arden"}, Row{"bob", "bob"}}) {
        SCOPED_TRACE(row.login);
        NSHANDLE mail = 0;
        NSHANDLE session = 0;
        logOnAs(row.login, mail, session);
        char buffer[500];
        // The filler lets the check of buffer[size] show that nothing was written beyond the
        // reported size.
        std::memset(buffer, 'x', sizeof buffer);
        uint16_t size = sizeof buffer;
        uint16_t type = 0;
        ASSERT_EQ(GETSESSIONINFORMATION(mail, 7, nullptr, &type, buffer, &size), NS_SUCCESS);
        EXPECT_STREQ(buffer + 8, row.name);
        // The size goes in as the room available and comes back as the bytes used: 8 + 11 + 1 = 20
        // for Alice Arden, 8 + 3 + 1 = 12 for bob.
        EXPECT_EQ(size, 8 + std::strlen(row.name) + 1);
        EXPECT_EQ(buffer[size], 'x');
        NSENDSESSION(session);
        LOGOFF(&mail, 0);
    }
}

TEST_F(SessionTest, UserNameNeverPassesTheGivenSize) {
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    uint16_t exact = 8 + 12;  // "Alice Arden" and its terminator
    uint16_t type = 0;
    ASSERT_EQ(GETSESSIONINFORMATION(mail_, 7, nullptr, &type, buffer, &exact), NS_SUCCESS);
    std::memset(buffer, 'x', sizeof buffer);
    // One byte short of the 20 needed. The call must fail as a whole, leaving all 32 filler bytes
    // untouched, not return a shortened name.
    uint16_t small = 8 + 11;
    EXPECT_EQ(GETSESSIONINFORMATION(mail_, 7, nullptr, &type, buffer, &small), NS_BAD_ARGUMENT);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    uint16_t size = sizeof buffer;
    EXPECT_EQ(GETSESSIONINFORMATION(mail_, 6, nullptr, &type, buffer, &size), NS_BAD_ARGUMENT);
    EXPECT_EQ(GETSESSIONINFORMATION(mail_, 7, nullptr, &type, nullptr, &size), NS_BAD_ARGUMENT);
    // A name-service session is a live handle, but not one this call accepts; it needs the mail
    // handle.
    EXPECT_EQ(GETSESSIONINFORMATION(session_, 7, nullptr, &type, buffer, &size), NS_BAD_HANDLE);
}

TEST_F(SessionTest, LogonNeedsAWorkstationUserWithAnAccount) {
    struct Row {
        const char* name;
        const char* user;
        NSSTATUS status;
    };
    // The account is bob, so logging on as Bob also shows that the workstation user is matched
    // without regard to case.
    for (const Row& row : {Row{"an account", "Bob", NS_SUCCESS}, Row{"no account", "nobody", NS_NO_WORKSTATION_USER}}) {
        SCOPED_TRACE(row.name);
        postoffice::setWorkstationUser(row.user);
        // Starts at 7 so that the refused logon has to set it to 0 to pass the check below.
        NSHANDLE mail = 7;
        EXPECT_EQ(LOGON(nullptr, nullptr, nullptr, nullptr, 3, 8, nullptr, &mail), row.status);
        EXPECT_EQ(mail != 0, row.status == NS_SUCCESS);
        if (mail != 0) {
            EXPECT_EQ(LOGOFF(&mail, 0), NS_SUCCESS);
        }
    }
    // The workstation user is still nobody here, so NS_BAD_ARGUMENT shows that the missing output
    // is reported ahead of the missing account.
    EXPECT_EQ(LOGON(nullptr, nullptr, nullptr, nullptr, 3, 8, nullptr, nullptr), NS_BAD_ARGUMENT);
}

TEST_F(SessionTest, LogonJoinsTheUserOfTheLatestSimpleMapiLogon) {
    LHANDLE mapi = 0;
    // SetUp left alice as the workstation user; the logon that follows must nevertheless report
    // Carol's display name.
    ASSERT_EQ(MAPILogon(0, "Carol", "", 0, 0, &mapi), SUCCESS_SUCCESS);
    NSHANDLE mail = 0;
    ASSERT_EQ(LOGON(nullptr, nullptr, nullptr, nullptr, 3, 8, nullptr, &mail), NS_SUCCESS);
    char buffer[500] = {};
    uint16_t size = sizeof buffer;
    uint16_t type = 0;
    ASSERT_EQ(GETSESSIONINFORMATION(mail, 7, nullptr, &type, buffer, &size), NS_SUCCESS);
    EXPECT_STREQ(buffer + 8, "carol c");
    LOGOFF(&mail, 0);
    MAPILogoff(mapi, 0, 0, 0);
}

TEST_F(SessionTest, LogoffClearsTheHandleAndRefusesItAfterwards) {
    NSHANDLE mail = 0;
    NSHANDLE session = 0;
    logOnAs("carol", mail, session);
    // LOGOFF clears the variable it is given, so the old value is kept here, and copied once more
    // below, to try it again.
    const NSHANDLE old = mail;
    ASSERT_EQ(LOGOFF(&mail, 0), NS_SUCCESS);
    EXPECT_EQ(mail, 0u);
    NSHANDLE again = old;
    EXPECT_EQ(LOGOFF(&again, 0), NS_BAD_HANDLE);
    NSHANDLE other = 0;
    EXPECT_EQ(NSBEGINSESSION(old, &other), NS_BAD_HANDLE);
    EXPECT_EQ(other, 0u);
    // The session outlives the logoff of its mail handle and must still be ended, once; the second
    // attempt is refused.
    EXPECT_EQ(NSENDSESSION(session), NS_SUCCESS);
    EXPECT_EQ(NSENDSESSION(session), NS_BAD_HANDLE);
    NSHANDLE list = 0;
    uint32_t unused = 0;
    EXPECT_EQ(NSOPENHIERARCHY(session, &unused, &list), NS_BAD_HANDLE);
}

TEST_F(SessionTest, ListOpenedBeforeTheSessionEndedStaysUsable) {
    NSHANDLE mail = 0;
    NSHANDLE session = 0;
    logOnAs("carol", mail, session);
    NSHANDLE list = 0;
    uint32_t unused = 0;
    ASSERT_EQ(NSOPENHIERARCHY(session, &unused, &list), NS_SUCCESS);
    NSENDSESSION(session);
    LOGOFF(&mail, 0);
    // The list must not lean on its session or logon: both are gone, yet the two books can still
    // be read and the list closed.
    EXPECT_EQ(readAll(list).size(), 2u);
    EXPECT_EQ(NSCLOSELIST(list), NS_SUCCESS);
}

TEST_F(SessionTest, LogonIsJournaledWithItsArgumentsAndUser) {
    // Started after SetUp's own logon, so record 0 is bob's LOGON and record 1 his NSBEGINSESSION.
    MailHookStartJournal();
    NSHANDLE mail = 0;
    NSHANDLE session = 0;
    logOnAs("bob", mail, session);
    MailHookCall call{};
    ASSERT_TRUE(MailHookJournalAt(0, &call));
    EXPECT_STREQ(call.call, "LOGON");
    // The journal's first two arguments are the 3 and 8 that logOnAs passes after four null
    // pointers.
    EXPECT_EQ(call.args[0], 3u);
    EXPECT_EQ(call.args[1], 8u);
    // No name was passed to LOGON, so this text is the user found at the workstation.
    EXPECT_STREQ(call.text, "bob");
    ASSERT_TRUE(MailHookJournalAt(1, &call));
    EXPECT_STREQ(call.call, "NSBEGINSESSION");
    EXPECT_EQ(call.args[0], mail);
    NSENDSESSION(session);
    LOGOFF(&mail, 0);
}

}  // namespace
