#include "date_received.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace simplemapi {

namespace {

// localtime_r alone does not see a changed TZ, and tzset() with TZ unset looks at
// /etc/localtime again on every call (a stat per message listed): the zone is set anew
// only when TZ is not what it was at the last conversion.
void setZoneWhenChanged() {
    static std::mutex lock;
    static bool set = false;
    static std::optional<std::string> seen;
    std::lock_guard guard(lock);
    const char* zone = std::getenv("TZ");
    bool same = set && (zone == nullptr ? !seen : seen && *seen == zone);
    if (same) return;
    seen = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
    set = true;
    ::tzset();
}

}  // namespace

std::string dateReceivedText(std::time_t delivered) {
    setZoneWhenChanged();
    struct tm local {};
    if (::localtime_r(&delivered, &local) == nullptr) return "1970/01/01 00:00";
    char text[32];
    size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local);
    return std::string(text, length);
}

}  // namespace simplemapi
