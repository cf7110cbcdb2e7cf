/* A short English phrase for each VimStatus, for tools and tests. */
#ifndef OSTRELLE_VIMSTATUS_H
#define OSTRELLE_VIMSTATUS_H

#include "vim.h"

/* The phrase for status, or "unknown status" for a value no export returns. The text is a
 * constant: the caller must not change or free it. */
static inline const char* vimStatusText(VimStatus status) {
    switch (status) {
        case VIM_SUCCESS: return "success";
        case VIM_FAILURE: return "the mail system refused the request";
        case VIM_ATTACHMENT_NOT_FOUND: return "attachment not found";
        case VIM_BAD_PARAM: return "bad parameter";
        case VIM_BUF_TOO_SMALL: return "buffer too small";
        case VIM_CONV_NOT_SUPPORTED: return "conversion not supported";
        case VIM_INSUFFICIENT_MEMORY: return "out of memory";
        case VIM_INVALID_OBJECT: return "invalid object";
        case VIM_INVALID_PASSWORD: return "wrong password";
        case VIM_INVALID_SELECTOR: return "invalid selector";
        case VIM_NAME_EXISTS: return "name already exists";
        case VIM_NAME_NOT_FOUND: return "name not found";
        case VIM_NOT_SUPPORTED: return "not supported";
        case VIM_NO_DEFAULT: return "no default";
        case VIM_NO_MATCH: return "no match";
        case VIM_OPEN_FAILURE: return "cannot open file";
        case VIM_PASSWORD_REQUIRED: return "password required";
        case VIM_READ_FAILURE: return "cannot read file";
        case VIM_UNSUPPORTED_TYPE: return "unsupported type";
        case VIM_WRITE_FAILURE: return "cannot write file";
        default: return "unknown status";
    }
}

#endif
