// The send dialog of MAPI_DIALOG, on the terminal: what is about to go where, then send
// or cancel.
#pragma once

#include "simplemapi.h"

#include <string>
#include <vector>

namespace simplemapi {

// A recipient as the dialog shows it.
struct ShownRecipient {
    ULONG recipClass = MAPI_TO;
    std::string name;  // may be empty
    std::string address;
};

// Returns when the user chose to send. Throws Failure(MAPI_USER_ABORT) when the user
// cancelled, Failure(MAPI_E_FAILURE) when there is no terminal to ask on.
void confirmSend(const std::vector<ShownRecipient>& recipients, const std::string& subject, size_t attachmentCount);

}  // namespace simplemapi
