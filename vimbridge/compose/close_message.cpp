// VIMCLOSEMESSAGE: releases a message in either form.
#include "compose/message_record.h"
#include "compose/message_release.h"
#include "frame/boundary.h"
#include "kernel.h"

#include <cstdio>

namespace {

// Simple MAPI wrote the read form's attachments to temporary files that exist exactly as
// long as the message; they go before the record that names them.
void releaseReadContent(MapiMessage* message) {
    for (ULONG index = 0; message->lpFiles != nullptr && index < message->nFileCount; ++index) {
        const char* path = message->lpFiles[index].lpszPathName;
        if (path != nullptr) std::remove(path);
    }
    MAPIFreeBuffer(message);
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMCLOSEMESSAGE(VimMessage* message) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(message)) return VIM_INVALID_OBJECT;
        if (vimbridge::isReadForm(message))
            releaseReadContent(message->mapiMessage);
        else
            vimbridge::releaseComposedContent(message->mapiMessage);
        KernelFree(message);
        return VIM_SUCCESS;
    });
}

}  // extern "C"
