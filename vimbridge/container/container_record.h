// The container record behind a client's container handle: the inbox, with the table of
// every message identifier met through it, in the order met.
#pragma once

#include "vim.h"

#include <cstddef>
#include <cstdint>

namespace vimbridge {
class MessageIdIndex;

// Simple MAPI writes identifiers into 64-byte buffers; they are kept and compared whole.
constexpr size_t messageIdSize = 64;
// What a lookup leaves: a whole identifier and a terminator after it.
constexpr size_t messageIdBufferSize = messageIdSize + 1;
constexpr uint32_t messageReferenceKind = 1;
}  // namespace vimbridge

struct VimContainer {
    uint32_t mapiSession;  // every Simple MAPI call for the container passes it
    uint32_t knownCount;   // slots in messageIds; never decreases
    char* messageIds;      // knownCount slots of messageIdSize bytes, kernel heap; null while empty
    vimbridge::MessageIdIndex* idIndex;  // slot of each identifier, so adding one needs no scan
};
