// Every status code an export may return, with the meaning word the interface gives it.
// A value outside this list never reaches a client.
#pragma once

#include "vim.h"

namespace vimbridge {

struct StatusMeaning {
    VimStatus code;
    const char* meaning;
};

inline constexpr StatusMeaning statusTable[] = {
    {VIM_SUCCESS, "success"},
    {VIM_FAILURE, "failure"},
    {VIM_ATTACHMENT_NOT_FOUND, "attachment not found"},
    {VIM_BAD_PARAM, "bad parameter"},
    {VIM_BUF_TOO_SMALL, "buffer too small"},
    {VIM_CONV_NOT_SUPPORTED, "conversion not supported"},
    {VIM_INSUFFICIENT_MEMORY, "insufficient memory"},
    {VIM_INVALID_OBJECT, "invalid object"},
    {VIM_INVALID_PASSWORD, "invalid password"},
    {VIM_INVALID_SELECTOR, "invalid selector"},
    {VIM_NAME_EXISTS, "name exists"},
    {VIM_NAME_NOT_FOUND, "name not found"},
    {VIM_NOT_SUPPORTED, "not supported"},
    {VIM_NO_DEFAULT, "no default"},
    {VIM_NO_MATCH, "no match"},
    {VIM_OPEN_FAILURE, "open failure"},
    {VIM_PASSWORD_REQUIRED, "password required"},
    {VIM_READ_FAILURE, "read failure"},
    {VIM_UNSUPPORTED_TYPE, "unsupported type"},
    {VIM_WRITE_FAILURE, "write failure"},
};

constexpr bool isListedStatus(VimStatus code) {
    for (const StatusMeaning& entry : statusTable)
        if (entry.code == code) return true;
    return false;
}

}  // namespace vimbridge
