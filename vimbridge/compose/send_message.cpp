// VIMSENDMESSAGE: hands the message's MapiMessage unchanged to the mail system, without
// any dialog; a sent message is closed, a refused one stays open as it was.
#include "compose/message_record.h"
#include "frame/boundary.h"
#include "platform/results.h"

extern "C" {

VIM_EXPORT VimStatus VIMSENDMESSAGE(VimMessage* message, uint32_t /*unused*/, void* options) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(message)) return VIM_INVALID_OBJECT;
        if (options != nullptr) return VIM_NOT_SUPPORTED;
        ULONG result = MAPISendMail(message->mapiSession, 0, message->mapiMessage, 0, 0);
        if (result != SUCCESS_SUCCESS) return vimbridge::statusOfMapiResult(result);
        return VIMCLOSEMESSAGE(message);
    });
}

}  // extern "C"
