// The controlling terminal, for the few questions Simple MAPI may ask its user: a password
// at logon and a send confirmation. Without a terminal there is no one to ask.
#pragma once

#include <optional>
#include <string>

namespace simplemapi {

class Terminal {
public:
    // The process's terminal (/dev/tty); null when it has none.
    static std::optional<Terminal> open();
    ~Terminal();
    Terminal(Terminal&& other) noexcept;
    Terminal& operator=(Terminal&&) = delete;
    Terminal(const Terminal&) = delete;

    void show(const std::string& text);
    // Shows prompt and returns the line the user types, without its line end; null at end
    // of input. With echo false the typing is not shown (for a password); echo goes off
    // before the prompt appears, so nothing typed after it is shown or lost.
    std::optional<std::string> ask(const std::string& prompt, bool echo);

private:
    explicit Terminal(int fd) : fd_(fd) {}
    int fd_;
};

// A text from a message made fit to show: control characters become '?', so nothing in
// it can steer the terminal.
std::string printable(const std::string& text);

}  // namespace simplemapi
