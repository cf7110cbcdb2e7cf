/*
 * Translates Simple MAPI send results into SMI statuses by searching a constant table. Several
 * results share SMI_FAILURE, so a status does not always tell which result caused it.
 */
#include "send_call.h"

namespace smibridge {

namespace {

struct ResultMapping {
    ULONG result;
    SmiStatus status;
};

// Results not listed here pass through unchanged.
constexpr ResultMapping sendResultMappings[] = {
    {SUCCESS_SUCCESS, SMI_SUCCESS},
    {MAPI_USER_ABORT, SMI_USER_CANCELLED},
    {MAPI_E_FAILURE, SMI_FAILURE},
    {MAPI_E_LOGIN_FAILURE, SMI_FAILURE},
    {MAPI_E_INSUFFICIENT_MEMORY, SMI_INSUFFICIENT_MEMORY},
    {MAPI_E_TOO_MANY_FILES, SMI_TOO_MANY_FILES},
    {MAPI_E_TOO_MANY_RECIPIENTS, SMI_TOO_MANY_RECIPIENTS},
    {MAPI_E_ATTACHMENT_NOT_FOUND, SMI_ATTACHMENT_NOT_FOUND},
    {MAPI_E_ATTACHMENT_OPEN_FAILURE, SMI_OPEN_FAILURE},
    {MAPI_E_UNKNOWN_RECIPIENT, SMI_NAME_NOT_FOUND},
    {MAPI_E_BAD_RECIPTYPE, SMI_FAILURE},
    {MAPI_E_TEXT_TOO_LARGE, SMI_FAILURE},
};

}  // namespace

SmiStatus statusOfSendResult(ULONG result) {
    for (const ResultMapping& mapping : sendResultMappings)
        if (mapping.result == result) return mapping.status;
    // A result without a row keeps its number: 13, an attachment that could not be written, is
    // returned as 13.
    return result;
}

}  // namespace smibridge
