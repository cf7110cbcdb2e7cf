// The interface's recipient classes as Simple MAPI's, for setting recipients and for
// walking those of a received message.
#pragma once

#include "simplemapi.h"
#include "vim.h"

#include <optional>

namespace vimbridge {

// MAPI_TO, MAPI_CC or MAPI_BCC for VIM_RECIPIENT_TO, _CC or _BCC; none for any other value.
inline std::optional<ULONG> mapiClassOf(uint32_t recipientClass) {
    switch (recipientClass) {
        case VIM_RECIPIENT_TO: return MAPI_TO;
        case VIM_RECIPIENT_CC: return MAPI_CC;
        case VIM_RECIPIENT_BCC: return MAPI_BCC;
        default: return std::nullopt;
    }
}

}  // namespace vimbridge
