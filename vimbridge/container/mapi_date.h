// Simple MAPI's date text as the interface's date-time record.
#pragma once

#include "vim.h"

namespace vimbridge {

// Converts "YYYY/MM/DD HH:MM" into date (year * 65536 + month * 256 + day) and time
// (hour * 16777216 + minute * 65536), each digit position counting as its character minus
// '0', unchecked. A null text gives 1 January 1901, 00:00; positions past the end of a
// shorter text count as 0 and are never read.
void convertMapiDate(const char* text, VimDateTime* dateTime);

}  // namespace vimbridge
