// The "date received" text of Simple MAPI: "YYYY/MM/DD HH:MM" in local time.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace simplemapi {

// Follows the TZ setting as it is at the time of the call.
std::string dateReceivedText(std::time_t delivered);

// The local time zone as TZ sets it now: texts made in one stay right while it is the same.
struct TimeZone {
    uint64_t setting = 0;
    bool operator==(const TimeZone&) const = default;
};
TimeZone timeZoneNow();
// dateReceivedText into text, reusing its room, in the zone timeZoneNow() gave last,
// without looking at TZ again (for many messages at once).
void assignDateReceivedTextInZone(std::string& text, std::time_t delivered);

}  // namespace simplemapi
