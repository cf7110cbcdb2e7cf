// Listing the inbox a line per message (number, unread mark, date received, sender,
// subject), for list and for watch, which lists what arrives while it runs.
#pragma once

#include "vim.h"

#include <cstdint>

namespace ostrelle {

// A date received as a number that grows with it, minute by minute.
inline uint64_t minuteKey(const VimDateTime& dateTime) { return uint64_t{dateTime.date} << 32 | dateTime.time; }

// Walks the inbox from position on (all zero: from the first message of a fresh container)
// and prints each message's line when print is set. flags: VIM_ENUMERATE_UNREAD_ONLY or 0.
// Leaves position on the last message met, so that a later call with it lists only the
// messages that arrived since. newest (may be null) is raised to the minuteKey of the
// latest date received listed.
VimStatus listMessages(VimContainer* container, VimReference& position, uint32_t flags, bool print,
                       uint64_t* newest);

}  // namespace ostrelle
