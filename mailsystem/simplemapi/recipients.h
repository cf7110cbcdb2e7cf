// Who a message goes to: the recipients of a MapiMessage, each resolved to an account of
// the post office.
#pragma once

#include "simplemapi.h"

#include "postoffice.h"

#include <string>
#include <vector>

namespace simplemapi {

struct ResolvedRecipient {
    ULONG recipClass = MAPI_TO;
    postoffice::Account account;
};

// Resolves every recipient: an address that is a login or login@domain, either with an
// "SMTP:" prefix; without an address, a display name (naming exactly one account) or a
// login; all ignoring case. A recipient naming a group of the sender's personal book or
// of the public list stands for the group's members, each resolved the same way (see
// GroupExpansion). Throws Failure(MAPI_E_UNKNOWN_RECIPIENT) when one names no account,
// Failure(MAPI_E_BAD_RECIPTYPE) for a class other than To, Cc and Bcc.
std::vector<ResolvedRecipient> resolveRecipients(postoffice::PostOffice& office, const std::string& domain,
                                                 const postoffice::Account& sender, const MapiMessage& message);

}  // namespace simplemapi
