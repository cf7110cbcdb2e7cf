// MAPILogon and MAPILogoff.
#include "boundary.h"
#include "mailhooks.h"
#include "sessions.h"
#include "simplemapi.h"

#include "workstation.h"

namespace simplemapi {
namespace {

// The session pointer and the name are checked before anything is opened. A null password counts
// as an empty one.
ULONG logon(const char* name, const char* password, LPLHANDLE session) {
    if (session == nullptr) return MAPI_E_FAILURE;
    if (name == nullptr || *name == '\0') return MAPI_E_LOGIN_FAILURE;
    std::unique_ptr<Session> opened = openSession(name, password == nullptr ? "" : password);
    // Copied now, because opened gives up the session on the next line.
    std::string login = opened->account.login;
    *session = addSession(std::move(opened));
    postoffice::setWorkstationUser(login);
    return SUCCESS_SUCCESS;
}

// The session leaves the table before its store is closed, so the handle is already invalid should
// close() throw. Logging off twice gives MAPI_E_INVALID_SESSION.
ULONG logoff(LHANDLE handle) {
    std::unique_ptr<Session> session = removeSession(handle);
    if (!session) return MAPI_E_INVALID_SESSION;
    session->store->close();
    return SUCCESS_SUCCESS;
}

}  // namespace
}  // namespace simplemapi

extern "C" {

ULONG MAPILogon(ULONG ulUIParam, const char* lpszName, const char* lpszPassword, FLAGS flFlags, ULONG ulReserved,
                LPLHANDLE lplhSession) {
    (void)ulUIParam;
    (void)ulReserved;
    // A value from the hook ends the call with that code before any logon. The hook is given the
    // name but not the password.
    if (auto fault = mailhooks::enter("MAPILogon", {flFlags}, lpszName)) return *fault;
    return simplemapi::guarded([&] { return simplemapi::logon(lpszName, lpszPassword, lplhSession); });
}

ULONG MAPILogoff(LHANDLE lhSession, ULONG ulUIParam, FLAGS flFlags, ULONG ulReserved) {
    (void)ulUIParam;
    (void)ulReserved;
    if (auto fault = mailhooks::enter("MAPILogoff", {flFlags, lhSession})) return *fault;
    return simplemapi::guarded([&] { return simplemapi::logoff(lhSession); });
}

}  // extern "C"
