// The message record behind a client's message handle, in its composed form (content owned
// by the library) or its read form (content owned by Simple MAPI).
#pragma once

#include "simplemapi.h"
#include "vim.h"

#include <cstdint>

namespace vimbridge {
constexpr uint32_t fromMailSystem = 1;  // flags bit: read form
}

struct VimMessage {
    uint32_t mapiSession;      // session the message is sent under or was read under
    MapiMessage* mapiMessage;  // never null in a handle given to a client
    uint32_t flags;            // vimbridge::fromMailSystem in the read form
    VimSession* session;       // composed form: the session it was created under
};

namespace vimbridge {
inline bool isHollow(const VimMessage* message) {
    return message == nullptr || message->mapiMessage == nullptr;
}
inline bool isReadForm(const VimMessage* message) {
    return (message->flags & fromMailSystem) != 0;
}
// A message whose content the library owns and may change: the setters refuse the rest,
// so that no block of Simple MAPI's is ever released or reallocated.
inline bool isComposed(const VimMessage* message) {
    return !isHollow(message) && !isReadForm(message);
}
}  // namespace vimbridge
