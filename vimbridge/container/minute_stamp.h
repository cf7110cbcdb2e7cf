// The minute stamp of a message: its date-received text as one number that grows with the
// date and time of arrival, a minute to a step, every month counted as 31 days.
#pragma once

#include <cstdint>

namespace vimbridge {

// ((((year - 1990) * 12 + month) * 31 + day) * 24 + hour) * 60 + minute of a text
// "YYYY/MM/DD HH:MM". Each number starts at its position (0, 5, 8, 11, 14): blanks and tabs
// are skipped, a sign is taken, and the digits up to the first other character are held in
// 16 bits, as is year - 1990; the sum wraps in 32 bits. A position past the end of a
// shorter text counts as 0 and nothing past the terminator is read. text must not be null.
int32_t minuteStamp(const char* text);

}  // namespace vimbridge
