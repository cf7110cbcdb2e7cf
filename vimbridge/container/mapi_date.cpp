#include "container/mapi_date.h"

#include <cstring>

namespace vimbridge {

namespace {

constexpr uint32_t dateWhenAbsent = 1901u * 65536u + 1u * 256u + 1u;
constexpr size_t dateTextLength = 16;  // "YYYY/MM/DD HH:MM"

// The decimal number of the characters at first .. first + digits - 1; characters are not
// validated, and the arithmetic wraps rather than overflows.
uint32_t numberAt(const char* text, size_t length, size_t first, size_t digits) {
    uint32_t number = 0;
    for (size_t position = first; position < first + digits; ++position) {
        uint32_t digit = position < length ? uint32_t{static_cast<unsigned char>(text[position])} - '0' : 0;
        number = number * 10u + digit;
    }
    return number;
}

}  // namespace

void convertMapiDate(const char* text, VimDateTime* dateTime) {
    dateTime->kind = VIM_DATE_TIME_KIND;
    if (text == nullptr) {
        dateTime->date = dateWhenAbsent;
        dateTime->time = 0;
        return;
    }
    size_t length = strnlen(text, dateTextLength);
    uint32_t year = numberAt(text, length, 0, 4);
    uint32_t month = numberAt(text, length, 5, 2);
    uint32_t day = numberAt(text, length, 8, 2);
    uint32_t hour = numberAt(text, length, 11, 2);
    uint32_t minute = numberAt(text, length, 14, 2);
    dateTime->date = year * 65536u + month * 256u + day;
    dateTime->time = hour * 16777216u + minute * 65536u;
}

}  // namespace vimbridge
