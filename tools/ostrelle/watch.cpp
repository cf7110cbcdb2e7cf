// ostrelle watch [--interval SECONDS]: keeps one session open and, at each interval, asks
// whether new mail has arrived; when it has, prints the listing line of every message that
// arrived since the last look. Ends cleanly, logged off, on SIGINT (Ctrl-C) or SIGTERM.
#include "command.h"
#include "inbox.h"
#include "listing.h"

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

namespace ostrelle {
namespace {

constexpr unsigned defaultIntervalSeconds = 30;
// A day: longer waits are no watch.
constexpr unsigned longestIntervalSeconds = 24 * 60 * 60;

std::optional<unsigned> intervalOf(const Arguments& arguments) {
    std::optional<std::string> word = arguments.value("interval");
    if (!word) return defaultIntervalSeconds;
    unsigned seconds = 0;
    const char* end = word->data() + word->size();
    auto [stop, error] = std::from_chars(word->data(), end, seconds);
    if (error != std::errc() || stop != end || seconds == 0 || seconds > longestIntervalSeconds) return std::nullopt;
    return seconds;
}

// SIGINT and SIGTERM are held back from the start of the watch to the end of the process
// and taken only while it waits, so that no call of the library is cut short and the
// session is always closed, also when a second Ctrl-C comes while it closes.
class StopSignals {
public:
    StopSignals() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        sigprocmask(SIG_BLOCK, &signals_, nullptr);
    }

    // Waits the interval out; false when a stop signal came first.
    bool wait(unsigned seconds) const {
        timespec timeout{static_cast<time_t>(seconds), 0};
        for (;;) {
            if (sigtimedwait(&signals_, nullptr, &timeout) >= 0) return false;
            if (errno == EAGAIN) return true;
            // EINTR: another signal; wait again (the time already waited is not counted).
        }
    }

private:
    sigset_t signals_;
};

// The local time now as minuteKey gives it for a date received.
uint64_t minuteNow() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    VimDateTime dateTime{VIM_DATE_TIME_KIND,
                         static_cast<uint32_t>(local.tm_year + 1900) << 16 | static_cast<uint32_t>(local.tm_mon + 1) << 8 |
                             static_cast<uint32_t>(local.tm_mday),
                         static_cast<uint32_t>(local.tm_hour) << 24 | static_cast<uint32_t>(local.tm_min) << 16};
    return minuteKey(dateTime);
}

// Where the watch stands: the place after which arrivals are listed, and what tells whether
// the next look must list even when the query sees no new mail.
struct Watch {
    VimContainer* container;
    VimReference position{};
    uint64_t newestListed = 0;  // minuteKey of the latest message listed
    uint64_t lastListing = 0;   // minuteKey of the time the last listing began

    // The query compares minutes: a message that arrives in the minute of the newest one
    // it has seen is no new mail to it. Until a listing has begun after that minute, such
    // a message may have come, so the watch lists anyway.
    bool arrivalsMayHide() const { return lastListing <= newestListed; }

    VimStatus list(bool print) {
        lastListing = minuteNow();
        VimStatus status = listMessages(container, position, 0, print, &newestListed);
        std::fflush(stdout);
        return status;
    }
};

int watch(const Arguments& arguments, VimSession* session) {
    if (!arguments.positional().empty()) return usageError("watch takes no arguments");
    std::optional<unsigned> interval = intervalOf(arguments);
    if (!interval) return usageError("--interval takes a number of seconds from 1 to 86400");
    StopSignals stop;
    Inbox inbox;
    VimStatus status = inbox.open(session);
    if (status != VIM_SUCCESS) return fail("cannot open the inbox", status);
    // What is there when the watch starts has not arrived: it sets the mark and the place
    // after which arrivals are listed.
    uint16_t newMail = 0;
    status = VIMQUERYNEWMESSAGES(session, &newMail);
    if (status != VIM_SUCCESS) return fail("cannot ask for new mail", status);
    Watch watch{inbox.get()};
    status = watch.list(false);
    while (status == VIM_SUCCESS && stop.wait(*interval)) {
        status = VIMQUERYNEWMESSAGES(session, &newMail);
        if (status != VIM_SUCCESS) return fail("cannot ask for new mail", status);
        if (newMail != 0 || watch.arrivalsMayHide()) status = watch.list(true);
    }
    if (status != VIM_SUCCESS) return fail("cannot list the inbox", status);
    return 0;
}

const CommandRegistration registration({"watch",
                                         "watch [--interval SECONDS]",
                                         "prints the line of each message that arrives, until Ctrl-C",
                                         {{"interval", true, "SECONDS", "how often to ask (default 30)"}},
                                         true,
                                         watch});

}  // namespace
}  // namespace ostrelle
