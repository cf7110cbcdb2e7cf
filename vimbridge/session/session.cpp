// Opening and closing sessions: Simple MAPI logon, mail-manager logon, name-service session.
#include "frame/boundary.h"
#include "frame/strings.h"
#include "kernel.h"
#include "mailmgr.h"
#include "session/logon_buffers.h"
#include "session/session_record.h"
#include "simplemapi.h"

#include <cstring>
#include <mutex>

namespace {

using vimbridge::logonName;
using vimbridge::logonPassword;

// The mail manager's logon arguments; their meaning belongs to the mail manager.
constexpr uint16_t mailManagerLogonFlags = 3;
constexpr uint32_t mailManagerLogonMode = 8;

// What one open logs on with: its own copy of the logon buffers, so that an open in another
// thread can never change the name or password between filling them and the logon. The
// password is wiped when the copy goes.
struct LogonCopy {
    char name[vimbridge::logonNameSize];
    char password[vimbridge::logonPasswordSize];
    ~LogonCopy() { vimbridge::wipe(password, sizeof password); }
};

// Opens overlap when clients call from several threads: one at a time fills the module-wide
// buffers (which the logon dialog shows) and takes its copy.
std::mutex& logonLock() {
    static std::mutex lock;
    return lock;
}

// The profile's name, then the caller's name and password, each cut to its buffer; copied
// out for this open's logon, the shared password wiped at once.
void fillLogonBuffers(const char* name, const char* password, LogonCopy& copy) {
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
    std::memcpy(copy.name, logonName, sizeof copy.name);
    std::memcpy(copy.password, logonPassword, sizeof copy.password);
    vimbridge::wipe(logonPassword, sizeof logonPassword);
}

VimStatus statusOfLogonResult(ULONG result, bool passwordGiven) {
    switch (result) {
        case SUCCESS_SUCCESS: return VIM_SUCCESS;
        case MAPI_E_LOGIN_FAILURE: return passwordGiven ? VIM_INVALID_PASSWORD : VIM_PASSWORD_REQUIRED;
        case MAPI_E_INSUFFICIENT_MEMORY: return VIM_INSUFFICIENT_MEMORY;
        default: return VIM_FAILURE;
    }
}

// Simple MAPI logon with this open's copy of the logon buffers. The password is wiped as
// soon as Simple MAPI has seen it: nothing of the library needs it afterwards.
VimStatus logOnToSimpleMapi(VimSession& session, LogonCopy& copy) {
    bool passwordGiven = copy.password[0] != '\0';
    LHANDLE handle = 0;
    ULONG result = MAPILogon(0, copy.name, copy.password, 0, 0, &handle);
    vimbridge::wipe(copy.password, sizeof copy.password);
    session.mapiSession = static_cast<uint32_t>(handle);
    vimbridge::copyString(session.login, logonName);
    return statusOfLogonResult(result, passwordGiven);
}

// The three logons in order. A failed step ends the logons already made, so that a failed
// open leaves nothing logged on.
VimStatus logOn(VimSession& session, LogonCopy& copy) {
    if (VimStatus status = logOnToSimpleMapi(session, copy); status != VIM_SUCCESS) return status;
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
        LogonCopy copy;
        {
            std::lock_guard serial(logonLock());
            fillLogonBuffers(name, password, copy);
        }
        VimStatus status = logOn(*record, copy);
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
