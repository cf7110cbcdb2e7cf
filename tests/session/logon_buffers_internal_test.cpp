// What the logon buffers hold, which no export shows: the password's way through them.
#include "dialogs.h"
#include "mailhooks.h"
#include "postoffice_fixture.h"
#include "session/logon_buffers.h"
#include "simplemapi.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The procedure linked into this program needs a dialog to work on: the two fields it
// reads are all this one has.
[[gnu::used, gnu::section(DIALOG_RESOURCE_SECTION)]] const DialogTemplate testResources[] = {
    {
        DIALOG_TEMPLATE_MAGIC, "LOGONFIELDS", "Logon fields", 0, 0, 100, 40, 0, 2,
        {
            {DIALOG_ITEM_EDIT, VIM_LOGON_NAME_ITEM, 0, 0, 50, 10, 0, ""},
            {DIALOG_ITEM_EDIT, VIM_LOGON_PASSWORD_ITEM, 0, 20, 50, 10, DIALOG_ITEM_PASSWORD, ""},
        },
    },
};

// Its address alone is used, to find the module that holds the test's own dialog resource; the
// body has nothing to do.
void inThisProgram() {}

// Each test starts with a live dialog window and both buffers holding known texts. The buffers are
// globals that outlast a test, so they are set again every time.
class LogonBuffers : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        window = DialogCreate(DialogModuleOf(reinterpret_cast<const void*>(&inThisProgram)), "LOGONFIELDS",
                              LOGONDLGPROC);
        ASSERT_NE(window, nullptr);
        // Known texts tell a buffer that was left alone from one that was emptied or overwritten.
        std::strcpy(vimbridge::logonName, "before");
        std::strcpy(vimbridge::logonPassword, "kept");
    }
    void TearDown() override {
        // The window goes first, while the base fixture is still set up.
        DialogDestroy(window);
        PostOfficeTest::TearDown();
    }
    DialogWindow window = nullptr;
};

// Looks at every byte rather than the first: a buffer whose first byte alone was zeroed reads as
// an empty string but still holds the rest of the password.
bool isWiped(const char* buffer, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (buffer[i] != '\0') return false;
    return true;
}

// The dialog keeps one character less than an open does: 100 typed name characters become 78,
// where VIMOPENSESSION keeps 79, and 50 password characters become 38, where it keeps 39.
TEST_F(LogonBuffers, LoginTakesAtMost78NameAnd38PasswordCharacters) {
    std::string name(100, 'n');
    std::string password(50, 'p');
    DialogSetItemText(window, VIM_LOGON_NAME_ITEM, name.c_str());
    DialogSetItemText(window, VIM_LOGON_PASSWORD_ITEM, password.c_str());
    EXPECT_EQ(DialogSendMessage(window, WM_COMMAND, IDOK, 0), 1);
    EXPECT_EQ(std::string(vimbridge::logonName), name.substr(0, 78));
    EXPECT_EQ(std::string(vimbridge::logonPassword), password.substr(0, 38));
}

TEST_F(LogonBuffers, CancelLeavesBothBuffersAsTheyWere) {
    DialogSetItemText(window, VIM_LOGON_NAME_ITEM, "mallory");
    DialogSetItemText(window, VIM_LOGON_PASSWORD_ITEM, "typed");
    // The answer 1 says that the message was handled, for Cancel as for Login; the buffers show
    // the difference.
    EXPECT_EQ(DialogSendMessage(window, WM_COMMAND, IDCANCEL, 0), 1);
    EXPECT_STREQ(vimbridge::logonName, "before");
    EXPECT_STREQ(vimbridge::logonPassword, "kept");
}

TEST_F(LogonBuffers, TheOpenWipesThePasswordOnceSimpleMapiHasSeenIt) {
    addUser("alice", "", "secret");
    struct Row {
        const char* row;
        uint32_t logonFault;  // 0: none
        VimStatus expected;
    };
    // The wipe has to happen on each way out of the logon: success, a refusal and any other
    // failure.
    for (const Row& row : {Row{"logon made", 0, VIM_SUCCESS}, Row{"logon refused", MAPI_E_LOGIN_FAILURE, VIM_INVALID_PASSWORD},
                           Row{"logon failed", MAPI_E_FAILURE, VIM_FAILURE}}) {
        SCOPED_TRACE(row.row);
        // The row before left the buffer wiped, so without a new text the check below would prove
        // nothing if the open never touched it.
        std::strcpy(vimbridge::logonPassword, "kept");
        if (row.logonFault != 0) MailHookFail("MAPILogon", 1, row.logonFault);
        VimSession* session = nullptr;
        EXPECT_EQ(VIMOPENSESSION(nullptr, "alice", "secret", 0, VIM_SESSION_OPTION, &session), row.expected);
        EXPECT_TRUE(isWiped(vimbridge::logonPassword, vimbridge::logonPasswordSize));
        // The name is not wiped: the logon dialog shows it later.
        EXPECT_STREQ(vimbridge::logonName, "alice");
        // Just the first row yields a session to close.
        if (session != nullptr) {
            EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
        }
    }
}

}  // namespace
