#include "date_received.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace simplemapi {

namespace {

// localtime_r alone does not see a changed TZ, and tzset() with TZ unset looks at
// /etc/localtime again on every call (a stat per message listed): the zone is set anew
// only when TZ is not what it was at the last conversion. Gives how many times the zone was
// set so far.
uint64_t setZoneWhenChanged() {
    static std::mutex lock;
    static uint64_t times = 0;
    static std::optional<std::string> seen;
    std::lock_guard guard(lock);
    const char* zone = std::getenv("TZ");
    bool same = times > 0 && (zone == nullptr ? !seen : seen && *seen == zone);
    if (same) return times;
    seen = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
    ::tzset();
    return ++times;
}

void putTwoDigits(char* at, int value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string dateReceivedText(std::time_t delivered) {
    setZoneWhenChanged();
    std::string text;
    assignDateReceivedTextInZone(text, delivered);
    return text;
}

TimeZone timeZoneNow() { return TimeZone{setZoneWhenChanged()}; }

void assignDateReceivedTextInZone(std::string& text, std::time_t delivered) {
    struct tm local {};
    if (::localtime_r(&delivered, &local) == nullptr) {
        text.assign("1970/01/01 00:00");
        return;
    }
    const int year = local.tm_year + 1900;
    if (year < 1000 || year > 9999) {
        char formatted[32];
        size_t length = std::strftime(formatted, sizeof formatted, "%Y/%m/%d %H:%M", &local);
        text.assign(formatted, length);
        return;
    }
    // What strftime's "%Y/%m/%d %H:%M" gives for a year of four digits, written directly:
    // a listing makes one for every message.
    char formatted[] = "YYYY/MM/DD HH:MM";
    putTwoDigits(formatted, year / 100);
    putTwoDigits(formatted + 2, year % 100);
    putTwoDigits(formatted + 5, local.tm_mon + 1);
    putTwoDigits(formatted + 8, local.tm_mday);
    putTwoDigits(formatted + 11, local.tm_hour);
    putTwoDigits(formatted + 14, local.tm_min);
    text.assign(formatted, sizeof formatted - 1);
}

}  // namespace simplemapi
