/*
 * Chooses the session a send runs under: the one a nonzero handle names, else the latest open one,
 * else a fresh logon of the default user. session_ is what callers use in each case, while
 * ownSession_ is set only for the fresh logon, which never enters the session table.
 */
#include "send_session.h"

#include "failure.h"
#include "terminal.h"

#include "kernel.h"

namespace simplemapi {

namespace {

constexpr uint32_t kLoginRoom = 256;

std::string defaultLogin() {
    char login[kLoginRoom] = {};
    KernelReadProfileString("Microsoft Mail", "Login", "", login, sizeof login, "msmail.ini");
    return login;
}

std::string passwordFromTerminal(const std::string& login) {
    std::optional<Terminal> terminal = Terminal::open();
    if (!terminal) fail(MAPI_E_FAILURE);
    std::optional<std::string> password = terminal->ask("Password for " + printable(login) + ": ", false);
    if (!password) fail(MAPI_USER_ABORT);
    return *password;
}

std::unique_ptr<Session> logonAsDefaultUser(FLAGS flags) {
    std::string login = defaultLogin();
    if (login.empty()) fail(MAPI_E_LOGIN_FAILURE);
    // The empty password is enough here: needsNoPassword is false for IMAP accounts, whose logon
    // openSession refuses without one.
    if (needsNoPassword(login)) return openSession(login, "");
    if ((flags & MAPI_LOGON_UI) == 0) fail(MAPI_E_LOGIN_FAILURE);
    return openSession(login, passwordFromTerminal(login).c_str());
}

}  // namespace

SendSession::SendSession(LHANDLE handle, FLAGS flags) {
    if (handle != 0) {
        session_ = findSession(handle);
        if (session_ == nullptr) fail(MAPI_E_INVALID_SESSION);
        return;
    }
    // Borrowed from the table, so this object must not outlive that session's removal.
    session_ = latestSession();
    if (session_ != nullptr) return;
    ownSession_ = logonAsDefaultUser(flags);
    session_ = ownSession_.get();
}

}  // namespace simplemapi
