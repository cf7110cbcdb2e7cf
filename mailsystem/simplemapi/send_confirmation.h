// The send dialog of MAPI_DIALOG, on the terminal: what is about to go where, then send
// or cancel.
#pragma once

#include "recipients.h"

#include <string>
#include <vector>

namespace simplemapi {

// Returns when the user chose to send. Throws Failure(MAPI_USER_ABORT) when the user
// cancelled, Failure(MAPI_E_FAILURE) when there is no terminal to ask on.
void confirmSend(const std::vector<ResolvedRecipient>& recipients, const std::string& domain,
                 const std::string& subject, size_t attachmentCount);

}  // namespace simplemapi
