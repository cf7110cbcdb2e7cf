// Recipients that leave the post office by SMTP: addresses outside its domain, and
// accounts whose mailbox is on an IMAP server (reached at their remote login when that is
// an address).
#pragma once

#include "simplemapi.h"

#include "remote_accounts.h"

#include <optional>
#include <string>

namespace simplemapi {

struct OutsideRecipient {
    ULONG recipClass = MAPI_TO;
    std::string name;
    std::string address;
};

// The address of a recipient entry that names a mailbox outside the post office: an
// address (after an "SMTP:" prefix) of the form local@host whose host is not domain,
// ignoring case. Null for any other entry.
std::optional<std::string> outsideAddress(const MapiRecipDesc& recipient, const std::string& domain);

// Where mail for an account on an IMAP server goes: its remote login when that is an
// address, else null (such an account cannot be written to).
std::optional<std::string> remoteAddress(const postoffice::RemoteAccount& remote);

}  // namespace simplemapi
