// Shows a dialog on a terminal: the caption, each edit field beside its label, then the
// buttons; the answers become item texts and button commands for the dialog procedure.
#include "dialog_window.h"

#include <fcntl.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Longer than any field of our dialogs holds; the rest of a longer line is dropped.
constexpr size_t lineCapacity = 256;

// One line typed by the user. Its characters are wiped when it goes: it may be a password.
struct TypedLine {
    char text[lineCapacity] = {};
    size_t length = 0;
    ~TypedLine() { ::explicit_bzero(text, sizeof text); }
};

// Turns the terminal's echo off while a password is typed, and back on afterwards.
class EchoOff {
public:
    explicit EchoOff(int input) : input_(input) {
        if (::isatty(input_) == 0 || ::tcgetattr(input_, &saved_) != 0) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(input_, TCSANOW, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(input_, TCSANOW, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int input_;
    termios saved_{};
    bool active_ = false;
};

class Terminal {
public:
    Terminal(int input, int output) : input_(input), output_(output) {}

    void write(std::string_view text) const {
        while (!text.empty()) {
            ssize_t written = ::write(output_, text.data(), text.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return;
            text.remove_prefix(static_cast<size_t>(written));
        }
    }

    // Shows prompt and reads one line without its line end; false when the input ends
    // before a line does. For a hidden answer the echo goes off before the prompt shows, so
    // nothing typed after the prompt can appear.
    bool ask(std::string_view prompt, TypedLine& line, bool hidden) const {
        std::optional<EchoOff> echoOff;
        if (hidden) echoOff.emplace(input_);
        write(prompt);
        line.length = 0;
        for (;;) {
            char byte = 0;
            ssize_t got = ::read(input_, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            if (byte == '\n') {
                if (hidden) write("\n");  // the user's Enter was not echoed
                finish(line);
                return true;
            }
            if (line.length < lineCapacity - 1) line.text[line.length++] = byte;
        }
        finish(line);
        return false;
    }

private:
    static void finish(TypedLine& line) {
        if (line.length > 0 && line.text[line.length - 1] == '\r') --line.length;
        line.text[line.length] = '\0';
    }

    int input_;
    int output_;
};

bool overlapVertically(const DialogItemTemplate& a, const DialogItemTemplate& b) {
    return a.y < b.y + b.height && b.y < a.y + a.height;
}

// The label of a field: the nearest static text on the same row, to its left.
std::string_view labelFor(const DialogTemplate& layout, const DialogItemTemplate& field) {
    const DialogItemTemplate* best = nullptr;
    for (uint32_t i = 0; i < layout.itemCount; ++i) {
        const DialogItemTemplate& item = layout.items[i];
        if (item.kind != DIALOG_ITEM_STATIC || item.x >= field.x || !overlapVertically(item, field)) continue;
        if (best == nullptr || item.x > best->x) best = &item;
    }
    return best == nullptr ? std::string_view("Field:") : std::string_view(best->text);
}

std::vector<const DialogItemTemplate*> itemsOfKind(const DialogTemplate& layout, uint32_t kind) {
    std::vector<const DialogItemTemplate*> found;
    for (uint32_t i = 0; i < layout.itemCount; ++i)
        if (layout.items[i].kind == kind) found.push_back(&layout.items[i]);
    return found;
}

void showCaption(const Terminal& terminal, const DialogTemplate& layout) {
    std::string caption = layout.caption;
    terminal.write(caption + "\n" + std::string(caption.size(), '-') + "\n");
}

// Asks for each edit field in turn; an empty answer keeps what the field holds. False when
// the input ends.
bool askFields(const Terminal& terminal, DialogWindow window) {
    for (const DialogItemTemplate* field : itemsOfKind(window->layout, DIALOG_ITEM_EDIT)) {
        bool hidden = (field->style & DIALOG_ITEM_PASSWORD) != 0;
        std::string prompt(labelFor(window->layout, *field));
        if (!hidden) {
            TypedLine shown;
            DialogGetItemText(window, field->identifier, shown.text, lineCapacity);
            if (shown.text[0] != '\0') prompt += std::string(" [") + shown.text + "]";
        }
        TypedLine answer;
        if (!terminal.ask(prompt + " ", answer, hidden)) return false;
        if (answer.length > 0) DialogSetItemText(window, field->identifier, answer.text);
    }
    return true;
}

const DialogItemTemplate* buttonNamed(const std::vector<const DialogItemTemplate*>& buttons,
                                      const TypedLine& answer) {
    for (const DialogItemTemplate* button : buttons) {
        bool isDefault = (button->style & DIALOG_ITEM_DEFAULT_BUTTON) != 0;
        if (answer.length == 0 ? isDefault : ::strncasecmp(button->text, answer.text, answer.length) == 0)
            return button;
    }
    return nullptr;
}

std::string buttonPrompt(const std::vector<const DialogItemTemplate*>& buttons) {
    std::string prompt;
    for (const DialogItemTemplate* button : buttons) {
        if (!prompt.empty()) prompt += " / ";
        prompt += button->text;
        if ((button->style & DIALOG_ITEM_DEFAULT_BUTTON) != 0) prompt += " (Enter)";
    }
    return prompt + "? ";
}

// The button the user names (a first part of its text is enough); nothing when the input
// ends or the dialog has no buttons.
const DialogItemTemplate* chooseButton(const Terminal& terminal, const DialogTemplate& layout) {
    std::vector<const DialogItemTemplate*> buttons = itemsOfKind(layout, DIALOG_ITEM_BUTTON);
    if (buttons.empty()) return nullptr;
    for (;;) {
        TypedLine answer;
        if (!terminal.ask(buttonPrompt(buttons), answer, false)) return nullptr;
        if (const DialogItemTemplate* chosen = buttonNamed(buttons, answer)) return chosen;
    }
}

int32_t endedResult(DialogWindow window) {
    int32_t result = -1;
    DialogHasEnded(window, &result);
    return result;
}

// The end of input counts as the Cancel button, as closing the window would.
int32_t cancelAtEndOfInput(DialogWindow window) {
    DialogSendMessage(window, WM_COMMAND, IDCANCEL, 0);
    return endedResult(window);
}

int32_t drive(DialogWindow window, const Terminal& terminal) {
    DialogSendMessage(window, WM_INITDIALOG, 0, 0);
    while (DialogHasEnded(window, nullptr) == 0) {
        showCaption(terminal, window->layout);
        if (!askFields(terminal, window)) return cancelAtEndOfInput(window);
        const DialogItemTemplate* button = chooseButton(terminal, window->layout);
        if (button == nullptr) return cancelAtEndOfInput(window);
        DialogSendMessage(window, WM_COMMAND, static_cast<uint16_t>(button->identifier), 0);
    }
    return endedResult(window);
}

}  // namespace

extern "C" {

int32_t DialogRunOn(DialogModule module, const char* resourceName, DialogProcedure procedure, int input,
                    int output) {
    DialogWindow window = DialogCreate(module, resourceName, procedure);
    if (window == nullptr) return -1;
    int32_t result = -1;
    try {
        result = drive(window, Terminal(input, output));
    } catch (...) {
        result = -1;
    }
    DialogDestroy(window);
    return result;
}

int32_t DialogRun(DialogModule module, const char* resourceName, DialogProcedure procedure) {
    int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0) return -1;
    int32_t result = DialogRunOn(module, resourceName, procedure, terminal, terminal);
    ::close(terminal);
    return result;
}

}  // extern "C"
