// VIMOPENMESSAGECONTAINER and VIMCLOSEMESSAGECONTAINER: the inbox as a container.
#include "container/container_record.h"
#include "container/message_ids.h"
#include "frame/boundary.h"
#include "kernel.h"
#include "session/session_record.h"

extern "C" {

VIM_EXPORT VimStatus VIMOPENMESSAGECONTAINER(VimSession* session, const char* name, VimContainer** container) {
    return vimbridge::guarded([&] {
        if (container == nullptr) return VIM_BAD_PARAM;
        // Only the inbox is offered; a name is refused unread.
        if (name != nullptr) return VIM_NOT_SUPPORTED;
        // Tested after the name, so a call with both a name and a null session gets
        // VIM_NOT_SUPPORTED. The refusals up to here leave the client's handle untouched.
        if (session == nullptr) return VIM_INVALID_OBJECT;
        *container = static_cast<VimContainer*>(KernelAlloc(sizeof(VimContainer)));
        // The handle has already been overwritten, so the client sees null after this failure.
        if (*container == nullptr) return VIM_INSUFFICIENT_MEMORY;
        (*container)->mapiSession = session->mapiSession;
        return VIM_SUCCESS;
    });
}

VIM_EXPORT VimStatus VIMCLOSEMESSAGECONTAINER(VimContainer* container) {
    return vimbridge::guarded([&] {
        if (container == nullptr) return VIM_INVALID_OBJECT;
        // The identifiers are reached through the record, so they must go before it does.
        vimbridge::releaseMessageIds(container);
        KernelFree(container);
        return VIM_SUCCESS;
    });
}

}  // extern "C"
