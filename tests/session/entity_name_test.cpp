/*
 * Checks how VIMGETENTITYNAME fills a name record from an open session, and what it leaves alone
 * when it fails. Records filled with the letter Z beforehand show which bytes were written. The
 * mail hooks make the mail manager refuse a call or record what it was asked, and they are set
 * after the logon so that they concern the name call alone.
 */
#include "mailhooks.h"
#include "mailmgr.h"
#include "postoffice_fixture.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class EntityName : public PostOfficeTest {
protected:
    VimSession* logOnAs(const char* login) {
        VimSession* session = nullptr;
        // ASSERT_EQ cannot stand in a function that returns a value, so a failed open is reported
        // here and the caller still runs on.
        EXPECT_EQ(VIMOPENSESSION(nullptr, login, nullptr, 0, VIM_SESSION_OPTION, &session), VIM_SUCCESS);
        return session;
    }
};

VimName filledWith(char fill) {
    VimName name;
    std::memset(&name, fill, sizeof name);
    return name;
}

TEST_F(EntityName, NamesTheUserWithTypeAndAddressType) {
    addUser("alice", "Alice Liddell");
    addUser("bob");
    struct Row {
        const char* login;
        const char* expected;
    };
    for (const Row& row : {Row{"alice", "Alice Liddell"}, Row{"bob", "bob"}}) {
        SCOPED_TRACE(row.login);
        VimSession* session = logOnAs(row.login);
        VimName name = filledWith('Z');
        ASSERT_EQ(VIMGETENTITYNAME(session, &name), VIM_SUCCESS);
        EXPECT_EQ(name.type, VIM_TYPE_NAME);
        EXPECT_STREQ(name.addressType, "MAPI");
        EXPECT_STREQ(name.value, row.expected);
        // Starts at the terminator: after Alice Liddell, bytes 13 to 1022 must be zero, so the
        // rest of the value is cleared and no Z remains there.
        for (size_t i = std::strlen(row.expected); i < 1023; ++i) ASSERT_EQ(name.value[i], '\0') << "byte " << i;
        EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
    }
}

TEST_F(EntityName, RecordIsTestedBeforeSession) {
    VimName name = filledWith('Z');
    EXPECT_EQ(VIMGETENTITYNAME(nullptr, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMGETENTITYNAME(nullptr, &name), VIM_NO_DEFAULT);
    // Z is 0x5a, so four bytes nobody wrote read as 0x5a5a5a5a.
    EXPECT_EQ(name.type, 0x5a5a5a5au) << "nothing written without a session";
}

TEST_F(EntityName, RefusalLeavesTheValueAsItWas) {
    addUser("alice", "Alice Liddell");
    VimSession* session = logOnAs("alice");
    MailHookFail("GETSESSIONINFORMATION", 1, NS_FAILURE);
    VimName name = filledWith('Z');
    // Ends the run of Z inside the buffer so that it can be read as a string below.
    name.value[sizeof name.value - 1] = '\0';
    EXPECT_EQ(VIMGETENTITYNAME(session, &name), VIM_FAILURE);
    // The type and address type are filled in even when the mail manager refuses; the value alone
    // keeps its old bytes.
    EXPECT_EQ(name.type, VIM_TYPE_NAME);
    EXPECT_STREQ(name.addressType, "MAPI");
    EXPECT_EQ(std::string(name.value), std::string(sizeof name.value - 1, 'Z'));
    EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
}

TEST_F(EntityName, AsksTheMailManagerForClassSevenWithA500ByteBuffer) {
    addUser("alice");
    VimSession* session = logOnAs("alice");
    MailHookStartJournal();
    VimName name{};
    ASSERT_EQ(VIMGETENTITYNAME(session, &name), VIM_SUCCESS);
    ASSERT_EQ(MailHookJournalCount("GETSESSIONINFORMATION"), 1u);
    MailHookCall call{};
    // Entry 0 is the name call itself, since the journal was started after the logon.
    ASSERT_TRUE(MailHookJournalAt(0, &call));
    EXPECT_EQ(call.args[1], 7u) << "information class";
    EXPECT_EQ(call.args[2], 500u) << "buffer size";
    EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
}

}  // namespace
