// VIMSETMESSAGEHEADER: the subject is the one header attribute a composed message stores.
#include "compose/message_record.h"
#include "frame/boundary.h"
#include "frame/strings.h"
#include "kernel.h"

#include <cstdint>

namespace {

enum class HeaderAttribute { subject, ignored, refused, unlisted };

HeaderAttribute classifyHeaderAttribute(uint32_t attribute) {
    switch (attribute) {
        case VIM_HEADER_SUBJECT:
            return HeaderAttribute::subject;
        case 71: case 79: case 81:
            return HeaderAttribute::ignored;
        case 15: case 21: case 23: case 24: case 25: case 27: case 40: case 42:
        case 59: case 60: case 78: case 82: case 84:
            return HeaderAttribute::refused;
        default:
            return HeaderAttribute::unlisted;
    }
}

// The size is the client's count of the subject's characters; a shorter string is copied
// whole and the rest of the block stays zero, so the subject is always terminated.
VimStatus replaceSubject(MapiMessage& message, uint16_t size, const char* text) {
    KernelFree(message.lpszSubject);
    message.lpszSubject = static_cast<char*>(KernelAlloc(size_t{size} + 1));
    if (message.lpszSubject == nullptr) return VIM_INSUFFICIENT_MEMORY;
    vimbridge::copyBounded(message.lpszSubject, text, size);
    return VIM_SUCCESS;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMSETMESSAGEHEADER(VimMessage* message, uint32_t attribute, uint16_t size,
                                         const char* buffer) {
    return vimbridge::guarded([&] {
        if (buffer == nullptr) return VIM_BAD_PARAM;
        if (!vimbridge::isComposed(message)) return VIM_INVALID_OBJECT;
        switch (classifyHeaderAttribute(attribute)) {
            case HeaderAttribute::subject: return replaceSubject(*message->mapiMessage, size, buffer);
            case HeaderAttribute::ignored: return VIM_SUCCESS;
            case HeaderAttribute::refused: return VIM_NOT_SUPPORTED;
            case HeaderAttribute::unlisted: break;
        }
        return VIM_INVALID_SELECTOR;
    });
}

}  // extern "C"
