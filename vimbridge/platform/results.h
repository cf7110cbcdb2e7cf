// How results of the mail system become statuses where a call names no mapping of its own.
#pragma once

#include "mailmgr.h"
#include "simplemapi.h"
#include "vim.h"

namespace vimbridge {

inline VimStatus statusOfMapiResult(ULONG result) {
    if (result == SUCCESS_SUCCESS) return VIM_SUCCESS;
    if (result == MAPI_E_INSUFFICIENT_MEMORY) return VIM_INSUFFICIENT_MEMORY;
    return VIM_FAILURE;
}

inline VimStatus statusOfNameServiceResult(NSSTATUS result) {
    return result == NS_SUCCESS ? VIM_SUCCESS : VIM_FAILURE;
}

}  // namespace vimbridge
