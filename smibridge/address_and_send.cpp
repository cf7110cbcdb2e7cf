// SMIADDRESSANDSEND: a message the caller built goes to the mail system's send dialog,
// where the user addresses and sends it.
#include "send_call.h"

extern "C" {

SMI_EXPORT SmiStatus SMIADDRESSANDSEND(uint32_t parentWindow, const SmiAddressedMessage* record,
                                       uint32_t /*reserved*/) {
    return smibridge::statusOfSendResult(
        MAPISendMail(0, parentWindow, record->message, smibridge::dialogSendFlags, 0));
}

}  // extern "C"
