// MAPIFreeBuffer.
#include "boundary.h"
#include "mailhooks.h"
#include "message_record.h"
#include "simplemapi.h"

extern "C" ULONG MAPIFreeBuffer(void* pv) {
    if (auto fault = mailhooks::enter("MAPIFreeBuffer", {reinterpret_cast<uintptr_t>(pv)})) return *fault;
    return simplemapi::guarded([&] {
        // Null counts as success; for other pointers the result of releaseMessageRecord decides
        // between success and MAPI_E_FAILURE.
        if (pv == nullptr) return SUCCESS_SUCCESS;
        return simplemapi::releaseMessageRecord(pv) ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
    });
}
