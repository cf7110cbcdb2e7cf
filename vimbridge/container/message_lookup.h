// Turning a message reference into the mail system's identifier of its message.
#pragma once

#include "container/container_record.h"

namespace vimbridge {

// Leaves in identifier (messageIdBufferSize bytes) the identifier of the message reference
// names, or the empty text when no message follows the last one known. A start position
// is rewritten to the reference one past the last known message; a reference one past the
// last known message walks the inbox one step and records what it finds, pointing
// reference at its slot.
//   VIM_BAD_PARAM            reference is null
//   VIM_INVALID_OBJECT       not a message reference, or beyond the next message
//   VIM_INSUFFICIENT_MEMORY  the table cannot grow, or the mail system ran out of memory
//   VIM_FAILURE              the mail system refused the walk
VimStatus lookupMessage(VimContainer* container, VimReference* reference, char* identifier);

}  // namespace vimbridge
