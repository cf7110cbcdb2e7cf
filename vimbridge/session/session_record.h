// The session record behind a client's session handle.
#pragma once

#include "session/logon_buffers.h"
#include "vim.h"

#include <cstdint>

struct VimSession {
    uint32_t mapiSession;         // Simple MAPI session, copied into messages and containers
    uint32_t mailSession;         // mail-manager session
    uint32_t nameServiceSession;  // name-service session, used by address books
    char login[vimbridge::logonNameSize] = {};  // the login it logged on as: whose new-mail mark it uses
};
