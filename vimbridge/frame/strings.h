// The three string routines the subsystems share: null-safe bounded copy, copy and length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vimbridge {

// Copies source into destination until its terminator or until limit characters are
// copied, then fills the rest of the limit positions with zero bytes. A source of limit
// or more characters leaves no terminator, so callers that need one pass their buffer
// size minus one. Does nothing when destination is null or limit is 0; a null source
// writes a single zero byte. Returns destination.
char* copyBounded(char* destination, const char* source, size_t limit);

// Copies source with its terminator. Does nothing when destination is null; a null
// source writes a single zero byte. Returns destination.
char* copyString(char* destination, const char* source);

// Number of characters before the terminator, 0 for null. A string longer than 65535
// characters gives 65535: the count never wraps to a small number, but it is no size to
// allocate a copy by.
uint16_t stringLength(const char* text);

}  // namespace vimbridge
