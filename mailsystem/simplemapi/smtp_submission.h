// Mail for addresses outside the post office, handed to the account's submission server
// (remoteMail().submit, remote_mail.h): TLS always (smtps, or STARTTLS required for
// smtp://), the certificate verified against the system's CAs or the account's CA file,
// authentication with the account's login and the password of its session, a timeout on
// connecting and on every reply. Every recipient must be accepted or nothing is sent.
//
// The message is read from its start; lines may end in LF. Failures throw Failure:
// MAPI_E_UNKNOWN_RECIPIENT when the server refuses a recipient, MAPI_E_LOGIN_FAILURE when
// it refuses the login, MAPI_E_FAILURE when it cannot be reached, its certificate is not
// trusted or it stops answering.
#pragma once

#include "remote_accounts.h"

#include <string>
#include <vector>

namespace simplemapi {

struct Submission {
    const postoffice::RemoteAccount& account;  // its smtp server, remote login and CA file
    const char* password;
    std::string from;                     // the envelope sender
    std::vector<std::string> recipients;  // envelope recipients, plain addresses
};

}  // namespace simplemapi
