// Opening and closing sessions: Simple MAPI logon, mail-manager logon, name-service session.
#include "frame/boundary.h"
#include "frame/strings.h"
#include "kernel.h"
#include "mailmgr.h"
#include "session/logon_buffers.h"
#include "session/session_record.h"
#include "simplemapi.h"

namespace {

using vimbridge::logonName;
using vimbridge::logonPassword;

// The mail manager's logon arguments; their meaning belongs to the mail manager.
constexpr uint16_t mailManagerLogonFlags = 3;
constexpr uint32_t mailManagerLogonMode = 8;

// The profile's name, then the caller's name and password, each cut to its buffer.
void fillLogonBuffers(const char* name, const char* password) {
    vimbridge::readProfileLogin(logonName, sizeof logonName);
    vimbridge::wipe(logonPassword, sizeof logonPassword);
    if (name != nullptr) {
        vimbridge::copyBounded(logonName, name, sizeof logonName - 1);
        logonName[sizeof logonName - 1] = '\0';
    }
    if (password != nullptr) {
        vimbridge::copyBounded(logonPassword, password, sizeof logonPassword - 1);
        logonPassword[sizeof logonPassword - 1] = '\0';
    }
}

VimStatus statusOfLogonResult(ULONG result, bool passwordGiven) {
    switch (result) {
        case SUCCESS_SUCCESS: return VIM_SUCCESS;
        case MAPI_E_LOGIN_FAILURE: return passwordGiven ? VIM_INVALID_PASSWORD : VIM_PASSWORD_REQUIRED;
        case MAPI_E_INSUFFICIENT_MEMORY: return VIM_INSUFFICIENT_MEMORY;
        default: return VIM_FAILURE;
    }
}

// Simple MAPI logon with the logon buffers. The password is wiped as soon as Simple MAPI
// has seen it: nothing of the library needs it afterwards.
VimStatus logOnToSimpleMapi(VimSession& session) {
    bool passwordGiven = logonPassword[0] != '\0';
    LHANDLE handle = 0;
    ULONG result = MAPILogon(0, logonName, logonPassword, 0, 0, &handle);
    vimbridge::wipe(logonPassword, sizeof logonPassword);
    session.mapiSession = static_cast<uint32_t>(handle);
    vimbridge::copyString(session.login, logonName);
    return statusOfLogonResult(result, passwordGiven);
}

// The three logons in order. A failed step ends the logons already made, so that a failed
// open leaves nothing logged on.
VimStatus logOn(VimSession& session) {
    if (VimStatus status = logOnToSimpleMapi(session); status != VIM_SUCCESS) return status;
    if (LOGON(nullptr, nullptr, nullptr, nullptr, mailManagerLogonFlags, mailManagerLogonMode, nullptr,
              &session.mailSession) != NS_SUCCESS) {
        MAPILogoff(session.mapiSession, 0, 0, 0);
        return VIM_FAILURE;
    }
    if (NSBEGINSESSION(session.mailSession, &session.nameServiceSession) != NS_SUCCESS) {
        LOGOFF(&session.mailSession, 0);
        MAPILogoff(session.mapiSession, 0, 0, 0);
        return VIM_FAILURE;
    }
    return VIM_SUCCESS;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMOPENSESSION(const char*, const char* name, const char* password, uint32_t,
                                    uint32_t option, VimSession** session) {
    return vimbridge::guarded([&] {
        if (option != VIM_SESSION_OPTION) return VIM_INVALID_SELECTOR;
        if (session == nullptr) return VIM_BAD_PARAM;
        auto* record = static_cast<VimSession*>(KernelAlloc(sizeof(VimSession)));
        *session = record;
        if (record == nullptr) return VIM_INSUFFICIENT_MEMORY;
        fillLogonBuffers(name, password);
        VimStatus status = logOn(*record);
        if (status != VIM_SUCCESS) {
            KernelFree(record);
            *session = nullptr;
        }
        return status;
    });
}

VIM_EXPORT VimStatus VIMCLOSESESSION(VimSession* session) {
    return vimbridge::guarded([&] {
        if (session == nullptr) return VIM_INVALID_OBJECT;
        NSENDSESSION(session->nameServiceSession);
        LOGOFF(&session->mailSession, 0);
        if (MAPILogoff(session->mapiSession, 0, 0, 0) != SUCCESS_SUCCESS) return VIM_INVALID_OBJECT;
        KernelFree(session);
        return VIM_SUCCESS;
    });
}

}  // extern "C"
