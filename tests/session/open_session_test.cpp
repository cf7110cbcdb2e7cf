/*
 * Tests opening and closing sessions: the status for each kind of failure, the order of the logons
 * beneath and how names and passwords are chosen and cut. An open logs on to Simple MAPI, then to
 * the mail manager, then starts the name service; a close, or a failure halfway, undoes what was
 * reached in reverse. The hooks inject faults and keep a journal of calls, by which the tests see
 * this order. Handles start as a made-up address, so that one set to null differs from one never
 * written.
 */
#include "kernel.h"
#include "mailmgr.h"
#include "postoffice_fixture.h"
#include "session_test_support.h"
#include "simplemapi.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Compared but never dereferenced or passed to a close.
VimSession* const untouched = reinterpret_cast<VimSession*>(uintptr_t{0x5e55});

// A mail-system call that is to fail, and the result it then gives.
struct Fault {
    const char* call;
    uint32_t result;
};

// One way to make an open fail, with the status, handle and undone logons expected. An empty fault
// leaves the calls to run as they are, so the wrong password row is refused by the real check.
struct OpenCase {
    const char* row;
    uint32_t option;
    bool sessionPointerNull;
    bool allocationFails;
    std::optional<Fault> fault;
    const char* password;  // null: none given
    VimStatus expected;
    bool handleNulled;     // false: the handle pointer is never written
    size_t mapiLogoffs;    // logons ended again after a later step failed
    size_t mailLogoffs;
};

class OpenSession : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice", "Alice Liddell", "secret");
    }
};

TEST_F(OpenSession, EveryFailureGivesItsStatusAndLeavesNothingBehind) {
    // The rows follow the order of the steps. Bad arguments leave the handle unwritten, while
    // later failures set it to null. The number 65552 has 16 in its low 16 bits and is still
    // refused, so the high bits of the option count. A refused logon asks for a password if none
    // or an empty one was given. If the name service fails, both earlier logons are ended; if the
    // mail manager fails, just the Simple MAPI one is.
    const OpenCase cases[] = {
        {"option 15", 15, false, false, {}, "secret", VIM_INVALID_SELECTOR, false, 0, 0},
        {"option 16 plus 65536", 16 + 65536, false, false, {}, "secret", VIM_INVALID_SELECTOR, false, 0, 0},
        {"session pointer null", VIM_SESSION_OPTION, true, false, {}, "secret", VIM_BAD_PARAM, false, 0, 0},
        {"record cannot be allocated", VIM_SESSION_OPTION, false, true, {}, "secret", VIM_INSUFFICIENT_MEMORY, true,
         0, 0},
        {"logon refused, password given", VIM_SESSION_OPTION, false, false, Fault{"MAPILogon", 3}, "secret",
         VIM_INVALID_PASSWORD, true, 0, 0},
        {"logon refused, no password", VIM_SESSION_OPTION, false, false, Fault{"MAPILogon", 3}, nullptr,
         VIM_PASSWORD_REQUIRED, true, 0, 0},
        {"logon refused, empty password", VIM_SESSION_OPTION, false, false, Fault{"MAPILogon", 3}, "",
         VIM_PASSWORD_REQUIRED, true, 0, 0},
        {"out of memory at logon", VIM_SESSION_OPTION, false, false, Fault{"MAPILogon", 5}, "secret",
         VIM_INSUFFICIENT_MEMORY, true, 0, 0},
        {"wrong password", VIM_SESSION_OPTION, false, false, {}, "wrong", VIM_INVALID_PASSWORD, true, 0, 0},
        {"password missing", VIM_SESSION_OPTION, false, false, {}, nullptr, VIM_PASSWORD_REQUIRED, true, 0, 0},
        {"mail-manager logon fails", VIM_SESSION_OPTION, false, false, Fault{"LOGON", NS_FAILURE}, "secret",
         VIM_FAILURE, true, 1, 0},
        {"name-service start fails", VIM_SESSION_OPTION, false, false, Fault{"NSBEGINSESSION", NS_FAILURE},
         "secret", VIM_FAILURE, true, 1, 1},
    };
    for (const OpenCase& row : cases) {
        SCOPED_TRACE(row.row);
        // Clears faults the row before may have left armed, and has to come before this row's own
        // are set.
        MailHookReset();
        MailHookStartJournal();
        if (row.fault) MailHookFail(row.fault->call, 1, row.fault->result);
        if (row.allocationFails) MailHookFailAllocation(1);
        VimSession* session = untouched;
        VimStatus status = VIMOPENSESSION(nullptr, "alice", row.password, 0, row.option,
                                          row.sessionPointerNull ? nullptr : &session);
        EXPECT_EQ(status, row.expected);
        // The row with a null session pointer passes this too, as its session variable was never
        // handed over.
        EXPECT_EQ(session, row.handleNulled ? nullptr : untouched);
        EXPECT_EQ(MailHookJournalCount("MAPILogoff"), row.mapiLogoffs);
        EXPECT_EQ(MailHookJournalCount("LOGOFF"), row.mailLogoffs);
        // No row gets as far as a running name-service session, so there is never one to end.
        EXPECT_EQ(MailHookJournalCount("NSENDSESSION"), 0u);
        if (!row.handleNulled) {
            EXPECT_EQ(MailHookJournalSize(), 0u) << "no mail-system call before the arguments pass";
            MailHookFailAllocation(1);
            void* next = KernelAlloc(1);
            EXPECT_EQ(next, nullptr) << "the call allocated something";
            KernelFree(next);
        }
    }
}

TEST_F(OpenSession, EveryOtherSimpleMapiLogonResultIsFailure) {
    // Walks the result codes from 1 upwards and skips the two that have a status of their own; the
    // rest must all end as VIM_FAILURE.
    for (uint32_t result = 1; result <= MAPI_E_INVALID_SESSION; ++result) {
        if (result == MAPI_E_LOGIN_FAILURE || result == MAPI_E_INSUFFICIENT_MEMORY) continue;
        SCOPED_TRACE("Simple MAPI result " + std::to_string(result));
        MailHookFail("MAPILogon", 1, result);
        // Set anew in each round; otherwise the null from the round before would satisfy the check
        // below.
        VimSession* session = untouched;
        EXPECT_EQ(VIMOPENSESSION(nullptr, "alice", "secret", 0, VIM_SESSION_OPTION, &session), VIM_FAILURE);
        EXPECT_EQ(session, nullptr);
    }
}

TEST_F(OpenSession, LogsOnInOrderAndCloseEndsEachLogonInReverse) {
    MailHookStartJournal();
    VimSession* session = nullptr;
    // The first argument and 12345 are given to show that neither hinders the open.
    ASSERT_EQ(VIMOPENSESSION("ignored", "alice", "secret", 12345, VIM_SESSION_OPTION, &session), VIM_SUCCESS);
    ASSERT_NE(session, nullptr);
    // The calls of interest for open and close together. Other calls in the journal are left out
    // of the comparison, so they do not disturb it.
    const std::vector<std::string> steps = {"MAPILogon", "LOGON", "NSBEGINSESSION",
                                            "NSENDSESSION", "LOGOFF", "MAPILogoff"};
    EXPECT_EQ(callsAmong(steps), (std::vector<std::string>{"MAPILogon", "LOGON", "NSBEGINSESSION"}));
    MailHookCall logon = journalOf("MAPILogon").at(0);
    EXPECT_STREQ(logon.text, "alice");
    EXPECT_EQ(logon.args[0], 0u) << "flags";
    MailHookCall mailLogon = journalOf("LOGON").at(0);
    EXPECT_EQ(mailLogon.args[0], 3u);
    EXPECT_EQ(mailLogon.args[1], 8u);

    // A new journal, so that the close is looked at by itself.
    MailHookStartJournal();
    EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
    EXPECT_EQ(callsAmong(steps), (std::vector<std::string>{"NSENDSESSION", "LOGOFF", "MAPILogoff"}));
    EXPECT_EQ(journalOf("MAPILogoff").at(0).args[0], 0u) << "flags";
}

TEST_F(OpenSession, SeveralSessionsMayBeOpenAtOnce) {
    addUser("bob");
    VimSession* first = nullptr;
    VimSession* second = nullptr;
    ASSERT_EQ(VIMOPENSESSION(nullptr, "alice", "secret", 0, VIM_SESSION_OPTION, &first), VIM_SUCCESS);
    ASSERT_EQ(VIMOPENSESSION(nullptr, "bob", nullptr, 0, VIM_SESSION_OPTION, &second), VIM_SUCCESS);
    EXPECT_NE(first, second);
    // Closed in the opposite order of opening, so the first session has to survive the end of the
    // second.
    EXPECT_EQ(VIMCLOSESESSION(second), VIM_SUCCESS);
    EXPECT_EQ(VIMCLOSESESSION(first), VIM_SUCCESS);
}

TEST_F(OpenSession, CloseOfNullHandleDoesNothing) {
    MailHookStartJournal();
    EXPECT_EQ(VIMCLOSESESSION(nullptr), VIM_INVALID_OBJECT);
    // The handle is refused before any mail-system call is made.
    EXPECT_EQ(MailHookJournalSize(), 0u);
}

TEST_F(OpenSession, RefusedLogoffKeepsTheRecordForAnotherClose) {
    VimSession* session = nullptr;
    ASSERT_EQ(VIMOPENSESSION(nullptr, "alice", "secret", 0, VIM_SESSION_OPTION, &session), VIM_SUCCESS);
    // The fault hits one call, so the second close reaches the real logoff.
    MailHookFail("MAPILogoff", 1, MAPI_E_INVALID_SESSION);
    EXPECT_EQ(VIMCLOSESESSION(session), VIM_INVALID_OBJECT);
    // The same handle is used again, which works only if the refused close did not free the
    // record.
    EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
}

TEST_F(OpenSession, WithoutANameTheProfileLoginIsUsed) {
    addUser("bob");
    struct Row {
        const char* row;
        const char* profile;  // null: no msmail.ini
        const char* name;
        VimStatus expected;
        const char* loggedOnAs;
    };
    // Null and empty names differ: null takes the profile's login, while an empty name replaces it
    // and logs on as nobody. Bob has no password and gets in; alice has one, so in the last row
    // the status and the recorded name show that hers was used, not the profile's.
    const Row rows[] = {
        {"profile login", "[Microsoft Mail]\nLogin=bob\n", nullptr, VIM_SUCCESS, "bob"},
        {"key missing", "[Microsoft Mail]\nOther=bob\n", nullptr, VIM_PASSWORD_REQUIRED, ""},
        {"no profile", nullptr, nullptr, VIM_PASSWORD_REQUIRED, ""},
        {"empty name replaces the profile's", "[Microsoft Mail]\nLogin=bob\n", "", VIM_PASSWORD_REQUIRED, ""},
        {"given name wins", "[Microsoft Mail]\nLogin=bob\n", "alice", VIM_PASSWORD_REQUIRED, "alice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        std::filesystem::remove(profileFolder() / "msmail.ini");
        if (row.profile != nullptr) writeProfile(row.profile);
        MailHookStartJournal();
        // Not null at first, so the test below tells a failed open that cleared the handle from
        // one that forgot to.
        VimSession* session = untouched;
        EXPECT_EQ(VIMOPENSESSION(nullptr, row.name, nullptr, 0, VIM_SESSION_OPTION, &session), row.expected);
        EXPECT_EQ(lastLogonName(), row.loggedOnAs);
        if (session != nullptr) {
            EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
        }
    }
}

TEST_F(OpenSession, NameIsCutTo79AndPasswordTo39Characters) {
    std::string longName(100, 'n');
    // The letters repeat after 26, so a name taken from the wrong place would not match, as it
    // would with a single repeated letter.
    for (size_t i = 0; i < longName.size(); ++i) longName[i] = static_cast<char>('a' + i % 26);
    MailHookStartJournal();
    VimSession* session = untouched;
    EXPECT_EQ(VIMOPENSESSION(nullptr, longName.c_str(), nullptr, 0, VIM_SESSION_OPTION, &session),
              VIM_PASSWORD_REQUIRED);
    // The open itself fails for want of such an account; what counts is the name that reached the
    // logon.
    EXPECT_EQ(lastLogonName(), longName.substr(0, 79));

    std::string longPassword;
    for (int i = 0; i < 50; ++i) longPassword += static_cast<char>('A' + i % 26);
    // The account's password is the first 39 of the 50 characters, so giving all 50 succeeds only
    // if the open cuts them to exactly that.
    addUser("carol", "", longPassword.substr(0, 39));
    ASSERT_EQ(VIMOPENSESSION(nullptr, "carol", longPassword.c_str(), 0, VIM_SESSION_OPTION, &session), VIM_SUCCESS);
    EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
    // The cut is at 39, not shorter: 38 characters are a wrong password.
    EXPECT_EQ(VIMOPENSESSION(nullptr, "carol", longPassword.substr(0, 38).c_str(), 0, VIM_SESSION_OPTION, &session),
              VIM_INVALID_PASSWORD);
    // The handle still held the closed session's address, so null here was written by the failed
    // open.
    EXPECT_EQ(session, nullptr);
}

}  // namespace
