// Dialog windows: item texts, ending, and the terminal runner with a procedure of the test.
#include "dialogs.h"
#include "support/dialog_pipes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Field 10 starts with a text and field 11 without one, so both kinds of prompt appear. The
// default button is Close and not Apply, so an empty answer at the button prompt sends IDCANCEL.
[[gnu::used, gnu::section(DIALOG_RESOURCE_SECTION)]] const DialogTemplate resources[] = {
    {DIALOG_TEMPLATE_MAGIC, "FIELDS", "Two fields", 0, 0, 100, 50, 0, 5,
     {
         {DIALOG_ITEM_STATIC, DIALOG_NO_IDENTIFIER, 0, 0, 20, 8, DIALOG_ITEM_LEFT, "Colour:"},
         {DIALOG_ITEM_EDIT, 10, 30, 0, 40, 8, 0, "blue"},
         {DIALOG_ITEM_EDIT, 11, 30, 20, 40, 8, 0, ""},
         {DIALOG_ITEM_BUTTON, IDOK, 0, 40, 20, 8, 0, "Apply"},
         {DIALOG_ITEM_BUTTON, IDCANCEL, 30, 40, 20, 8, DIALOG_ITEM_DEFAULT_BUTTON, "Close"},
     }},
};

void inThisProgram() {}

DialogModule thisProgram() { return DialogModuleOf(reinterpret_cast<const void*>(&inThisProgram)); }

// What the test procedure saw: the messages with their parameters, and field 10 at Apply.
std::vector<std::pair<uint32_t, uint16_t>> messages;
std::string appliedColour;
// What Apply passes to DialogEnd; a negative value leaves the dialog open instead. run() doesn't
// reset it, so a test that depends on it sets it first.
int32_t applyResult = 7;

// Records each message before acting on it. Only IDOK can end the dialog: IDCANCEL is answered
// with 1 but leaves it open, which the runner tests rely on.
uint16_t recordingProcedure(DialogWindow window, uint32_t message, uint16_t wParam, uint32_t) {
    messages.emplace_back(message, wParam);
    if (message != WM_COMMAND) return message == WM_INITDIALOG;
    if (wParam == IDOK) {
        char colour[32];
        DialogGetItemText(window, 10, colour, sizeof colour);
        appliedColour = colour;
        if (applyResult >= 0) DialogEnd(window, applyResult);
    }
    return 1;
}

// Answers 1 to whatever it gets and never calls DialogEnd, so the run can stop only when the input
// does.
uint16_t neverEnding(DialogWindow, uint32_t, uint16_t, uint32_t) { return 1; }

TEST(Window, ItemTextsAreSetCutAndReadBack) {
    DialogWindow window = DialogCreate(thisProgram(), "fields", recordingProcedure);
    ASSERT_NE(window, nullptr);
    char text[8] = "xxxxxxx";
    EXPECT_EQ(DialogGetItemText(window, 10, text, sizeof text), 4u) << "the template's text";
    EXPECT_STREQ(text, "blue");
    EXPECT_EQ(DialogSetItemText(window, 10, "turquoise"), 1);
    // The size includes the terminator: 5 bytes hold "turq" and a zero, and the result counts the
    // 4 characters written.
    EXPECT_EQ(DialogGetItemText(window, 10, text, 5), 4u);
    EXPECT_STREQ(text, "turq");
    EXPECT_EQ(DialogSetItemText(window, 10, nullptr), 1);
    EXPECT_EQ(DialogGetItemText(window, 10, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");

    EXPECT_EQ(DialogSetItemText(window, 99, "nothing"), 0) << "no such item";
    // The old text shows that a failed lookup still writes an empty string, unlike size 0 below,
    // which leaves the buffer as it was.
    std::strcpy(text, "kept");
    EXPECT_EQ(DialogGetItemText(window, 99, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
    std::strcpy(text, "kept");
    EXPECT_EQ(DialogGetItemText(window, 10, text, 0), 0u);
    EXPECT_STREQ(text, "kept") << "size 0 writes nothing";
    EXPECT_EQ(DialogGetItemText(window, 10, nullptr, 8), 0u);

    EXPECT_EQ(DialogHasEnded(window, nullptr), 0);
    EXPECT_EQ(DialogEnd(window, 42), 1);
    int32_t result = 0;
    EXPECT_EQ(DialogHasEnded(window, &result), 1);
    EXPECT_EQ(result, 42);
    DialogDestroy(window);

    EXPECT_EQ(DialogEnd(nullptr, 1), 0);
    EXPECT_EQ(DialogCreate(thisProgram(), "FIELDS", nullptr), nullptr);
    EXPECT_EQ(DialogCreate(thisProgram(), "NOSUCH", recordingProcedure), nullptr);
    DialogDestroy(nullptr);
}

class TerminalRunner : public testing::Test {
protected:
    // Clears what the last run recorded, so a test may run several dialogs and look at the latest
    // alone.
    int32_t run(const std::string& typed, DialogProcedure procedure = recordingProcedure) {
        messages.clear();
        appliedColour.clear();
        PipedDialog piped = runDialogOnPipes(thisProgram(), "FIELDS", procedure, typed);
        shown = piped.shown;
        return piped.result;
    }
    std::string shown;
};

TEST_F(TerminalRunner, InitialisesThenSendsTheChosenButton) {
    applyResult = 7;
    // One line answers each prompt: "green" replaces field 10, the empty line keeps field 11, and
    // "Apply" picks the button by its text.
    EXPECT_EQ(run("green\n\nApply\n"), 7);
    EXPECT_EQ(messages, (std::vector<std::pair<uint32_t, uint16_t>>{{WM_INITDIALOG, 0}, {WM_COMMAND, IDOK}}));
    EXPECT_EQ(appliedColour, "green");
    // The current text stands in brackets and is left out when empty. Field 11 has no label before
    // it and is asked for as "Field".
    EXPECT_EQ(shown, "Two fields\n----------\nColour: [blue] Field: Apply / Close (Enter)? ");
}

TEST_F(TerminalRunner, AsksAgainWhileTheProcedureKeepsTheDialogOpen) {
    applyResult = -1;
    // The first three lines are one round that ends in Apply with the dialog still open. The next
    // three are a second round with "red", and then the input ends, which sends IDCANCEL and gives
    // -1.
    EXPECT_EQ(run("\n\nApply\nred\n\nApply\n"), -1) << "the input ran out with the dialog open";
    EXPECT_EQ(appliedColour, "red");
    EXPECT_EQ(messages.back(), (std::pair<uint32_t, uint16_t>{WM_COMMAND, IDCANCEL}));
}

TEST_F(TerminalRunner, EnterChoosesTheDefaultButtonAndInputEndingIsCancel) {
    applyResult = 7;
    EXPECT_EQ(run("\n\n\n", neverEnding), -1);
    EXPECT_EQ(run("\n\n\n"), -1) << "the default button Close does not end this dialog";
    // Message 0 is WM_INITDIALOG, so message 1 is the button chosen by the third empty line.
    EXPECT_EQ(messages.at(1), (std::pair<uint32_t, uint16_t>{WM_COMMAND, IDCANCEL}));
}

}  // namespace
