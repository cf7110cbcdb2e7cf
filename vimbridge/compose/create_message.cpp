// VIMCREATEMESSAGE: a new, empty message in the composed form.
#include "compose/letter_case.h"
#include "compose/message_record.h"
#include "frame/boundary.h"
#include "kernel.h"
#include "session/session_record.h"

extern "C" {

VIM_EXPORT VimStatus VIMCREATEMESSAGE(VimSession* session, const char* type, VimMessage** message) {
    return vimbridge::guarded([&] {
        // Until the arguments, the type and the session have passed, the client's message pointer
        // is left untouched.
        if (message == nullptr || type == nullptr) return VIM_BAD_PARAM;
        if (!vimbridge::equalsIgnoringLetterCase(type, VIM_TYPE_MAIL)) return VIM_UNSUPPORTED_TYPE;
        if (session == nullptr) return VIM_INVALID_OBJECT;
        auto* record = static_cast<VimMessage*>(KernelAlloc(sizeof(VimMessage)));
        *message = record;
        if (record == nullptr) return VIM_INSUFFICIENT_MEMORY;
        // Zero-filled content is a valid empty message: growString and growByOneEntry take the
        // null pointers as "nothing allocated yet".
        auto* content = static_cast<MapiMessage*>(KernelAlloc(sizeof(MapiMessage)));
        if (content == nullptr) {
            // The client's pointer already names this record, so it is nulled along with the
            // release.
            KernelFree(record);
            *message = nullptr;
            return VIM_INSUFFICIENT_MEMORY;
        }
        record->mapiSession = session->mapiSession;
        record->mapiMessage = content;
        record->flags = 0;
        // The record points at the session itself, and a message derived from this one is created
        // in that same session.
        record->session = session;
        return VIM_SUCCESS;
    });
}

}  // extern "C"
