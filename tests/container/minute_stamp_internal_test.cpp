#include "container/minute_stamp.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The stamp of a date written out: the sum in 64 bits, then taken modulo 2^32.
constexpr int32_t stampOf(int64_t years, int64_t month, int64_t day, int64_t hour, int64_t minute) {
    return static_cast<int32_t>((((years * 12 + month) * 31 + day) * 24 + hour) * 60 + minute);
}

TEST(MinuteStamp, DateTexts) {
    struct Row {
        const char* text;
        int32_t stamp;
    };
    const Row rows[] = {
        {"1990/01/01 00:00", stampOf(0, 1, 1, 0, 0)},
        {"2026/12/25 08:24", stampOf(36, 12, 25, 8, 24)},
        {"2026/12/25 08:25", stampOf(36, 12, 25, 8, 25)},
        {"1989/12/31 23:59", stampOf(-1, 12, 31, 23, 59)},
        // Blanks and tabs before a number are skipped; a sign is taken.
        {" 994/ 3/\t7  9: 5", stampOf(994 - 1990, 3, 7, 9, 5)},
        {"+995/-3/+7 -9:-5", stampOf(995 - 1990, -3, 7, -9, -5)},
        // A number ends at the first character that is not a digit.
        {"1995/3x/07 09:05", stampOf(5, 3, 7, 9, 5)},
        {"1995/xx/07 09:05", stampOf(5, 0, 7, 9, 5)},
        // Numbers are held in 16 bits: 65537 is 1.
        {"1990/65537", stampOf(0, 1, 37, 0, 0)},
        // So is year - 1990: -31000 - 1990 wraps to 32546, and the sum wraps in 32 bits.
        {"-31000", stampOf(32546, 0, 0, 0, 0)},
        // Short texts: positions past the end count as 0.
        {"1995/03", stampOf(5, 3, 0, 0, 0)},
        {"1995", stampOf(5, 0, 0, 0, 0)},
        {"", stampOf(-1990, 0, 0, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(vimbridge::minuteStamp(row.text), row.stamp);
    }
}

TEST(MinuteStamp, GrowsWithTheTimeOfArrivalAcrossMonthsAndYears) {
    // Every month counts as 31 days, so the order of stamps is the order of the dates.
    const char* ascending[] = {"1999/12/31 23:59", "2000/01/01 00:00", "2024/02/29 23:59", "2024/03/01 00:00",
                               "2024/03/01 00:01"};
    for (size_t index = 1; index < std::size(ascending); ++index) {
        SCOPED_TRACE(ascending[index]);
        EXPECT_LT(vimbridge::minuteStamp(ascending[index - 1]), vimbridge::minuteStamp(ascending[index]));
    }
}

}  // namespace
