#include "container/minute_stamp.h"

#include <cstring>

namespace vimbridge {

namespace {

constexpr size_t dateTextLength = 16;  // "YYYY/MM/DD HH:MM"
constexpr uint16_t baseYear = 1990;

// The 16-bit number at first: blanks, a sign, then decimal digits, wrapping as a 16-bit
// value does. The text ends at its terminator, so no scan runs past it.
int16_t numberAt(const char* text, size_t length, size_t first) {
    if (first >= length) return 0;
    const char* at = text + first;
    while (*at == ' ' || *at == '\t') ++at;
    bool negative = *at == '-';
    if (*at == '-' || *at == '+') ++at;
    uint16_t number = 0;
    for (; *at >= '0' && *at <= '9'; ++at) number = static_cast<uint16_t>(number * 10u + uint16_t(*at - '0'));
    return static_cast<int16_t>(negative ? static_cast<uint16_t>(0u - number) : number);
}

}  // namespace

int32_t minuteStamp(const char* text) {
    size_t length = strnlen(text, dateTextLength);
    auto yearsSinceBase = static_cast<int16_t>(static_cast<uint16_t>(numberAt(text, length, 0)) - baseYear);
    // Unsigned arithmetic, so that far-off dates wrap instead of overflowing.
    uint32_t stamp = static_cast<uint32_t>(int32_t{yearsSinceBase});
    stamp = stamp * 12u + static_cast<uint32_t>(int32_t{numberAt(text, length, 5)});
    stamp = stamp * 31u + static_cast<uint32_t>(int32_t{numberAt(text, length, 8)});
    stamp = stamp * 24u + static_cast<uint32_t>(int32_t{numberAt(text, length, 11)});
    stamp = stamp * 60u + static_cast<uint32_t>(int32_t{numberAt(text, length, 14)});
    return static_cast<int32_t>(stamp);
}

}  // namespace vimbridge
