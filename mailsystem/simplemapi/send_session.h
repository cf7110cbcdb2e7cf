// The session a send runs under. A handle names an open session. Handle 0 (what a client
// without a session of its own passes) means the session open in this process, else a
// logon for this one send as the profile's default user: allowed when that account needs
// no password or, with MAPI_LOGON_UI, when its user types the password on the terminal.
#pragma once

#include "sessions.h"

#include <memory>

namespace simplemapi {

class SendSession {
public:
    // Throws Failure: MAPI_E_INVALID_SESSION for an unknown handle; for handle 0,
    // MAPI_E_LOGIN_FAILURE (no default user, or a password needed and not given or
    // wrong), MAPI_E_FAILURE (a password needed, MAPI_LOGON_UI, no terminal) or
    // MAPI_USER_ABORT (the user ended the password prompt).
    SendSession(LHANDLE handle, FLAGS flags);

    Session& operator*() const { return *session_; }
    Session* operator->() const { return session_; }

private:
    std::unique_ptr<Session> ownSession_;  // a logon for this send only, ended with it
    Session* session_ = nullptr;
};

}  // namespace simplemapi
