/*
 * Talks to the user over /dev/tty rather than standard input and output, so redirecting those does
 * not divert a question. An opened Terminal owns one descriptor, which both writing and reading
 * use. A question may hold echo off from before its prompt until the answer is read or input ends.
 */
#include "terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace simplemapi {

namespace {

// A line longer than this is not an answer or a password anyone typed.
constexpr size_t kLineLimit = 4096;

class EchoOff {
public:
    // If the settings cannot be read or changed, active_ stays false and the destructor leaves the
    // terminal alone.
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0) return;
        struct termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    int fd_;
    struct termios saved_ {};
    bool active_ = false;
};

}  // namespace

std::optional<Terminal> Terminal::open() {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    return Terminal(fd);
}

Terminal::~Terminal() {
    if (fd_ >= 0) ::close(fd_);
}

// The source gives up its descriptor, so its destructor does not close the one now owned here.
Terminal::Terminal(Terminal&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

void Terminal::show(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

std::optional<std::string> Terminal::ask(const std::string& prompt, bool echo) {
    std::optional<EchoOff> quiet;
    if (!echo) quiet.emplace(fd_);
    show(prompt);
    std::string line;
    for (;;) {
        char c;
        ssize_t got = ::read(fd_, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        if (c == '\n') break;
        // Excess characters are dropped but still read up to the line end, so they cannot become
        // the next answer.
        if (line.size() < kLineLimit) line += c;
    }
    // With echo off the user's Enter is not shown either, so the cursor is moved on here.
    if (!echo) show("\n");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::string printable(const std::string& text) {
    std::string shown = text;
    // Without the cast, a signed char holding 0xC3 would be -61, below 0x20, and UTF-8 text would
    // turn into question marks.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

}  // namespace simplemapi
