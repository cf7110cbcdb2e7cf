// The container's identifier table: slots of 64-byte identifiers that only grow, with an
// index from identifier to slot beside it.
#pragma once

#include "container/container_record.h"

namespace vimbridge {

// Points reference at the slot holding identifier (messageIdSize bytes), appending a slot
// when the table has none equal to it. VIM_INSUFFICIENT_MEMORY, with table and count as
// they were, when the table cannot grow.
VimStatus addMessageId(VimContainer* container, const char* identifier, VimReference* reference);

// The identifier in slot, messageIdSize bytes.
inline const char* messageIdAt(const VimContainer* container, uint32_t slot) {
    return container->messageIds + size_t{slot} * messageIdSize;
}

// Releases the table and its index; the container then knows no message.
void releaseMessageIds(VimContainer* container);

}  // namespace vimbridge
