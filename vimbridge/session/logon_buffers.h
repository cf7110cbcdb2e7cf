// The module-wide logon buffers, one copy for every client of the library: the name and
// password the latest session open passed to Simple MAPI, and what the logon dialog shows
// and fills.
#pragma once

#include <cstddef>

namespace vimbridge {

inline constexpr size_t logonNameSize = 80;      // 79 characters and a terminator
inline constexpr size_t logonPasswordSize = 40;  // 39 characters and a terminator

extern char logonName[logonNameSize];
extern char logonPassword[logonPasswordSize];

// Reads the default logon name, key "Login" of section "Microsoft Mail" in msmail.ini ("" when
// missing), cut to size - 1 characters and terminated.
void readProfileLogin(char* buffer, size_t size);

// Overwrites a buffer that held a password so that no copy outlives its use.
void wipe(char* buffer, size_t size);

}  // namespace vimbridge
