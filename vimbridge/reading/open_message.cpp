// VIMOPENMESSAGE and VIMMARKMESSAGEASREAD: from a message reference to the mail system's
// copy of the message, and to marking it read.
#include "compose/message_record.h"
#include "compose/message_release.h"
#include "container/container_record.h"
#include "container/mapi_message_hold.h"
#include "container/message_lookup.h"
#include "frame/boundary.h"
#include "kernel.h"
#include "platform/results.h"

namespace {

// Peeking, so that opening a message leaves it unread.
constexpr FLAGS openReadFlags = MAPI_PEEK;
// Reading without the peek flag is what marks a message read; its attachments are not wanted.
constexpr FLAGS markReadFlags = MAPI_SUPPRESS_ATTACH;

VimStatus readMessage(VimContainer* container, VimReference reference, FLAGS flags, MapiMessage** message) {
    char identifier[vimbridge::messageIdBufferSize];
    VimStatus status = vimbridge::lookupMessage(container, &reference, identifier);
    if (status != VIM_SUCCESS) return status;
    ULONG result = MAPIReadMail(container->mapiSession, 0, identifier, flags, 0, message);
    if (result == SUCCESS_SUCCESS && *message == nullptr) return VIM_FAILURE;
    return vimbridge::statusOfMapiResult(result);
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMOPENMESSAGE(VimContainer* container, VimReference reference, uint32_t,
                                    VimMessage** message) {
    return vimbridge::guarded([&] {
        if (container == nullptr) return VIM_INVALID_OBJECT;
        if (message == nullptr) return VIM_BAD_PARAM;
        MapiMessage* content = nullptr;
        VimStatus status = readMessage(container, reference, openReadFlags, &content);
        if (status != VIM_SUCCESS) return status;
        *message = static_cast<VimMessage*>(KernelAlloc(sizeof(VimMessage)));
        if (*message == nullptr) {
            vimbridge::releaseReadContent(content);
            return VIM_INSUFFICIENT_MEMORY;
        }
        (*message)->mapiSession = container->mapiSession;
        (*message)->mapiMessage = content;
        (*message)->flags = vimbridge::fromMailSystem;
        return VIM_SUCCESS;
    });
}

VIM_EXPORT VimStatus VIMMARKMESSAGEASREAD(VimContainer* container, VimReference reference) {
    return vimbridge::guarded([&] {
        if (container == nullptr) return VIM_INVALID_OBJECT;
        MapiMessage* content = nullptr;
        VimStatus status = readMessage(container, reference, markReadFlags, &content);
        vimbridge::MapiMessageHold release(content);
        return status;
    });
}

}  // extern "C"
