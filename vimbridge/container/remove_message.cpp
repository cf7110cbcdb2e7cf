// VIMREMOVEMESSAGE: deletes the message a reference names from the mail system; the
// container keeps its table as it was, so every other reference keeps its meaning.
#include "container/container_record.h"
#include "container/message_lookup.h"
#include "frame/boundary.h"
#include "simplemapi.h"

namespace {

VimStatus statusOfDeleteResult(ULONG result) {
    switch (result) {
        case SUCCESS_SUCCESS: return VIM_SUCCESS;
        case MAPI_E_INSUFFICIENT_MEMORY: return VIM_INSUFFICIENT_MEMORY;
        case MAPI_E_INVALID_MESSAGE: return VIM_BAD_PARAM;
        default: return VIM_FAILURE;
    }
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMREMOVEMESSAGE(VimContainer* container, VimReference reference) {
    return vimbridge::guarded([&] {
        if (container == nullptr) return VIM_INVALID_OBJECT;
        // Only a message the container has met: not the start position, nor the one after the last.
        if (reference.kind != vimbridge::messageReferenceKind) return VIM_BAD_PARAM;
        if (reference.index >= container->knownCount) return VIM_BAD_PARAM;
        char identifier[vimbridge::messageIdBufferSize];
        VimStatus status = vimbridge::lookupMessage(container, &reference, identifier);
        if (status != VIM_SUCCESS) return status;
        return statusOfDeleteResult(MAPIDeleteMail(container->mapiSession, 0, identifier, 0, 0));
    });
}

}  // extern "C"
