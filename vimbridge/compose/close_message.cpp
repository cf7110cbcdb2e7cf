// VIMCLOSEMESSAGE: releases a message in either form.
#include "compose/message_record.h"
#include "compose/message_release.h"
#include "frame/boundary.h"
#include "kernel.h"

extern "C" {

VIM_EXPORT VimStatus VIMCLOSEMESSAGE(VimMessage* message) {
    return vimbridge::guarded([&] {
        // Tested first because the releases below are handed the content pointer.
        if (vimbridge::isHollow(message)) return VIM_INVALID_OBJECT;
        if (vimbridge::isReadForm(message))
            vimbridge::releaseReadContent(message->mapiMessage);
        else
            vimbridge::releaseComposedContent(message->mapiMessage);
        // The record goes last, since the form and the content pointer are both read from it.
        KernelFree(message);
        return VIM_SUCCESS;
    });
}

}  // extern "C"
