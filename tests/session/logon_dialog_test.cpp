/*
 * Tests the library's logon dialog in three ways: its stored layout, its procedure driven by
 * messages, and the terminal runner fed through pipes. The dialog and VIMOPENSESSION share one
 * logon name, so the tests open a session or press Login and then read the name back from a newly
 * initialised dialog. That name outlives a single test, so tests that depend on it set it first,
 * and the text for a process without any open is checked in a process of its own.
 */
#include "dialogs.h"
#include "support/dialog_pipes.h"
#include "postoffice_fixture.h"
#include "session_test_support.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Finds the module by an address inside it. The logon procedure lies in the library, so its
// resources are searched and not those of the test program.
DialogModule library() { return DialogModuleOf(reinterpret_cast<const void*>(&LOGONDLGPROC)); }

// A logon dialog driven by the test as a window system would drive it.
class Dialog {
public:
    Dialog() : window_(DialogCreate(library(), VIM_LOGON_DIALOG, LOGONDLGPROC)) {}
    ~Dialog() { DialogDestroy(window_); }
    // A copy would destroy the same window a second time.
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    DialogWindow window() const { return window_; }
    uint16_t send(uint32_t message, uint16_t wParam = 0) { return DialogSendMessage(window_, message, wParam, 0); }
    void type(int32_t item, const std::string& text) { DialogSetItemText(window_, item, text.c_str()); }
    // The buffer starts zeroed, so a read that writes nothing gives an empty text. Longer texts
    // are cut to fit 256 bytes.
    std::string text(int32_t item) const {
        char buffer[256] = {};
        DialogGetItemText(window_, item, buffer, sizeof buffer);
        return buffer;
    }
    // An empty result means the dialog is still running, which must be kept apart from 0, the
    // result of Login.
    std::optional<int32_t> result() const {
        int32_t result = 0;
        if (DialogHasEnded(window_, &result) == 0) return std::nullopt;
        return result;
    }

private:
    DialogWindow window_;
};

// The name the dialog shows once initialised.
std::string shownName() {
    // A new dialog each time: its field can be filled only from the name the library holds, not
    // from anything typed earlier.
    Dialog dialog;
    EXPECT_EQ(dialog.send(WM_INITDIALOG), 1);
    return dialog.text(VIM_LOGON_NAME_ITEM);
}

// Logs on through the library so that its logon name is name.
void openAs(const char* name, const char* password = nullptr) {
    VimSession* session = nullptr;
    // A refused open is no error here, since it sets the logon name too.
    if (VIMOPENSESSION(nullptr, name, password, 0, VIM_SESSION_OPTION, &session) == VIM_SUCCESS) {
        EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
    }
}

class LogonDialog : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice", "Alice Liddell");
    }
};

TEST(LogonDialogTemplate, IsFoundAmongTheLibrarysResources) {
    DialogTemplate layout{};
    ASSERT_EQ(DialogFindTemplate(library(), "LOGON", &layout), 1);
    EXPECT_STREQ(layout.caption, "Quorl Ostrelle Login");
    // Compared as vectors so that a mismatch prints all four numbers together.
    EXPECT_EQ((std::vector<int>{layout.x, layout.y, layout.width, layout.height}),
              (std::vector<int>{135, 103, 149, 63}));
    EXPECT_EQ(layout.style, DIALOG_STYLE_POPUP | DIALOG_STYLE_VISIBLE | DIALOG_STYLE_CAPTION |
                                DIALOG_STYLE_SIZING_FRAME | DIALOG_STYLE_MODAL_FRAME | DIALOG_STYLE_SYSTEM_MODAL);
    struct Item {
        uint32_t kind;
        int32_t identifier;
        const char* text;
        int x, y, width, height;
        uint32_t style;
    };
    const Item expected[] = {
        {DIALOG_ITEM_STATIC, DIALOG_NO_IDENTIFIER, "Name:", 12, 7, 20, 8, DIALOG_ITEM_LEFT},
        {DIALOG_ITEM_STATIC, DIALOG_NO_IDENTIFIER, "Password:", 12, 23, 34, 8, DIALOG_ITEM_LEFT},
        {DIALOG_ITEM_EDIT, 101, "", 60, 5, 74, 12, 0},
        {DIALOG_ITEM_EDIT, 102, "", 60, 21, 74, 12, DIALOG_ITEM_PASSWORD},
        {DIALOG_ITEM_BUTTON, IDOK, "Login", 22, 42, 36, 16, DIALOG_ITEM_DEFAULT_BUTTON},
        {DIALOG_ITEM_BUTTON, IDCANCEL, "Cancel", 90, 42, 36, 16, 0},
    };
    // Fatal, because the loop below indexes both lists by the same count.
    ASSERT_EQ(layout.itemCount, std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const DialogItemTemplate& item = layout.items[i];
        EXPECT_EQ(item.kind, expected[i].kind);
        EXPECT_EQ(item.identifier, expected[i].identifier);
        EXPECT_STREQ(item.text, expected[i].text);
        EXPECT_EQ((std::vector<int>{item.x, item.y, item.width, item.height}),
                  (std::vector<int>{expected[i].x, expected[i].y, expected[i].width, expected[i].height}));
        EXPECT_EQ(item.style, expected[i].style);
    }
}

TEST(LogonDialogTemplate, ShowsNotLoggedInYetUntilTheFirstOpen) {
    // A fresh process, in which no session was opened yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the program again for this statement, so opens made by earlier
    // tests do not count. The child reports the comparison through its exit code: 0 when the text
    // matches.
    EXPECT_EXIT(std::exit(shownName() == "Not logged in yet!" ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(LogonDialog, ShowsTheNameOfTheLatestOpen) {
    writeProfile("[Microsoft Mail]\nLogin=bob\n");
    std::string longName(100, 'x');
    struct Row {
        const char* row;
        const char* name;
        std::string shown;
    };
    // The name is kept even if the logon is refused, as for mallory, who has no account. A null
    // name takes bob from the profile, and a name of 100 characters is cut to 79.
    const Row rows[] = {
        {"a successful open", "alice", "alice"},
        {"a refused open", "mallory", "mallory"},
        {"the profile's name", nullptr, "bob"},
        {"a long name, cut", longName.c_str(), longName.substr(0, 79)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        openAs(row.name);
        EXPECT_EQ(shownName(), row.shown);
    }
}

TEST_F(LogonDialog, LoginTakesTheTypedNameAndEndsWith0ButReachesNoLogon) {
    openAs("alice");
    std::string longName(100, 'y');
    {
        // The inner block destroys this dialog before another one is opened to read the name.
        Dialog dialog;
        dialog.send(WM_INITDIALOG);
        dialog.type(VIM_LOGON_NAME_ITEM, longName);
        dialog.type(VIM_LOGON_PASSWORD_ITEM, "typed password");
        EXPECT_EQ(dialog.send(WM_COMMAND, IDOK), 1);
        EXPECT_EQ(dialog.result(), 0);
    }
    // Login keeps 78 of the 100 typed characters, one less than an open keeps of a given name.
    EXPECT_EQ(shownName(), longName.substr(0, 78));

    // The journal starts here so that the logon looked at below is the one made after the dialog,
    // not the earlier one for alice.
    MailHookStartJournal();
    openAs(nullptr);
    // With no name given and no profile written, the open logs on with an empty name; the name
    // typed into the dialog is shown but not used.
    EXPECT_EQ(lastLogonName(), "") << "the open starts from the profile, which names nobody";
}

TEST_F(LogonDialog, CancelEndsWith1AndLeavesTheNameAlone) {
    openAs("alice");
    Dialog dialog;
    dialog.send(WM_INITDIALOG);
    dialog.type(VIM_LOGON_NAME_ITEM, "mallory");
    EXPECT_EQ(dialog.send(WM_COMMAND, IDCANCEL), 1);
    EXPECT_EQ(dialog.result(), 1);
    // The cancelled dialog is still there while a second one reads the name, so the name comes
    // from the library and not from the field that says mallory.
    EXPECT_EQ(shownName(), "alice");
}

TEST_F(LogonDialog, OtherControlsAreHandledAndOtherMessagesAreNot) {
    // One dialog serves all rows, which works because none of them may end it.
    Dialog dialog;
    struct Row {
        const char* row;
        uint32_t message;
        uint16_t wParam;
        uint16_t answer;
    };
    // Any WM_COMMAND is answered with 1, but the dialog ends for its two buttons alone. The whole
    // 16-bit value counts, so 0x0101 is just another control. The last two rows carry IDOK in
    // other messages and are answered with 0.
    const Row rows[] = {
        {"command from the name field", WM_COMMAND, VIM_LOGON_NAME_ITEM, 1},
        {"command from control 3", WM_COMMAND, 3, 1},
        {"command with IDOK in the high byte", WM_COMMAND, 0x0101, 1},
        {"another message", 0x0002, IDOK, 0},
        {"a message next to the command message", WM_COMMAND + 1, IDOK, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(dialog.send(row.message, row.wParam), row.answer);
        EXPECT_EQ(dialog.result(), std::nullopt);
    }
}

// The terminal runner, fed through a pipe and read back through another.
class TerminalRun : public LogonDialog {
protected:
    // Returns the dialog's result and keeps its output in shown, which the next run replaces.
    int32_t run(const std::string& typed, const char* resource = VIM_LOGON_DIALOG) {
        PipedDialog piped = runDialogOnPipes(library(), resource, LOGONDLGPROC, typed);
        shown = piped.shown;
        return piped.result;
    }
    std::string shown;
};

TEST_F(TerminalRun, ShowsTheDialogAndNeverThePassword) {
    openAs("alice");
    // The lines answer the name, the password and the buttons in turn; the empty third line takes
    // the default button, Login.
    EXPECT_EQ(run("carol\nsecret password\n\n"), 0);
    EXPECT_NE(shown.find("Quorl Ostrelle Login"), std::string::npos) << shown;
    // The name held so far stands in brackets in the prompt.
    EXPECT_NE(shown.find("Name: [alice]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Password:"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Login (Enter) / Cancel?"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_EQ(shownName(), "carol");
}

TEST_F(TerminalRun, ButtonsAreChosenByTheirTextAndTheEndOfInputCancels) {
    struct Row {
        const char* row;
        const char* typed;
        int32_t result;
    };
    // The first two lines fill the fields and the third picks a button. The text is matched
    // without regard to case, and a first part will do: c is Cancel. After maybe, which fits
    // neither button, login is read as the next answer. Input that ends early, even within the
    // fields, gives 1 like Cancel.
    const Row rows[] = {
        {"Enter chooses Login", "\n\n\n", 0},
        {"Cancel by name", "\n\nCancel\n", 1},
        {"a first part is enough", "\n\nc\n", 1},
        {"an unknown answer asks again", "\n\nmaybe\nlogin\n", 0},
        {"input ends in the fields", "bob\n", 1},
        {"input ends at the buttons", "\n\n", 1},
        {"no input at all", "", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        EXPECT_EQ(run(row.typed), row.result) << shown;
    }
}

TEST_F(TerminalRun, AnUnknownDialogIsNotShown) {
    // The result -1 stands apart from 0 for Login and 1 for Cancel.
    EXPECT_EQ(run("\n\n\n", "NOSUCHDIALOG"), -1);
    EXPECT_EQ(shown, "");
}

}  // namespace
