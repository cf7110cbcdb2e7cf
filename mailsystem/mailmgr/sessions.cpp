// Mail-manager logons and name-service sessions.
#include "boundary.h"
#include "registry.h"
#include "workstation.h"

#include <cstring>

using namespace mailmgr;

namespace {

// Class 7: the user's name. The buffer gets a small header (bytes used, class) and the
// name as text from byte 8.
constexpr uint16_t userNameClass = 7;
constexpr size_t infoHeaderSize = 8;

// An account may have no display name; the login then stands in, so callers get a name either way.
std::string userName(const postoffice::Account& account) {
    return account.displayName.empty() ? account.login : account.displayName;
}

}  // namespace

extern "C" {

// The four text arguments are ignored: the account is chosen by the workstation's user alone, and
// no password is checked here.
NSSTATUS LOGON(const char*, const char*, const char*, const char*, uint16_t flags, uint32_t mode,
               void*, NSHANDLE* mailSession) {
    // Looked up before guarded is entered because guarded takes the user's name as an argument.
    std::optional<std::string> user;
    try {
        user = postoffice::workstationUser();
    } catch (...) {
        // Journaled without the login; the body reports the failure.
    }
    return guarded("LOGON", {flags, mode}, user ? user->c_str() : nullptr, [&] {
        if (mailSession == nullptr) return NS_BAD_ARGUMENT;
        *mailSession = 0;
        // Runs again only if the first lookup threw or found nobody, so that a repeated exception
        // is raised inside guarded.
        if (!user) user = postoffice::workstationUser();
        if (!user) return NS_NO_WORKSTATION_USER;
        auto office = std::make_unique<postoffice::PostOffice>();
        auto account = office->accounts().find(*user);
        // A workstation user without an account gets the same status as no user at all.
        if (!account) return NS_NO_WORKSTATION_USER;
        // The account is looked up before this line because the post office moves into the
        // workspace here, leaving office null.
        auto workspace = std::make_shared<Workspace>(std::move(office), *account);
        *mailSession = registry().mailSessions.add(std::make_unique<MailSession>(MailSession{workspace}));
        return NS_SUCCESS;
    });
}

NSSTATUS LOGOFF(NSHANDLE* mailSession, uint32_t flags) {
    return guarded("LOGOFF", {mailSession ? *mailSession : 0u, flags}, [&] {
        if (mailSession == nullptr) return NS_BAD_ARGUMENT;
        // The caller's handle is zeroed only after a successful removal; on NS_BAD_HANDLE it keeps
        // its value. Name-service sessions begun from this logon hold their own reference to the
        // workspace and stay open.
        if (!registry().mailSessions.remove(*mailSession)) return NS_BAD_HANDLE;
        *mailSession = 0;
        return NS_SUCCESS;
    });
}

NSSTATUS GETSESSIONINFORMATION(NSHANDLE mailSession, uint16_t infoClass, void*, uint16_t* infoType,
                               void* buffer, uint16_t* size) {
    return guarded("GETSESSIONINFORMATION", {mailSession, infoClass, size ? *size : 0u}, [&] {
        MailSession* session = registry().mailSessions.find(mailSession);
        if (session == nullptr) return NS_BAD_HANDLE;
        // The handle is checked before the arguments, so a bad handle with an unknown class
        // reports NS_BAD_HANDLE.
        if (infoClass != userNameClass || buffer == nullptr || size == nullptr) return NS_BAD_ARGUMENT;
        const std::string name = userName(session->workspace->account);
        // Counts the header, the name and its closing NUL: "Anna" needs 8 + 4 + 1 = 13 bytes.
        const size_t used = infoHeaderSize + name.size() + 1;
        // A short buffer is refused before anything is written, and size does not report the
        // length needed. Passing this test also means that used fits the 16 bits it is later cast
        // to.
        if (used > *size) return NS_BAD_ARGUMENT;
        Bytes info;
        appendWord(info, static_cast<uint32_t>(used));
        appendWord(info, infoClass);
        info.insert(info.end(), name.begin(), name.end());
        info.push_back(0);
        std::memcpy(buffer, info.data(), info.size());
        *size = static_cast<uint16_t>(used);
        // Unlike buffer and size, infoType may be null.
        if (infoType != nullptr) *infoType = infoClass;
        return NS_SUCCESS;
    });
}

// The new session shares the logon's workspace, and with it the post office connection and the
// list of visible books. The output handle is zeroed before the lookup, so a bad mail session
// leaves 0 there.
NSSTATUS NSBEGINSESSION(NSHANDLE mailSession, NSHANDLE* nameServiceSession) {
    return guarded("NSBEGINSESSION", {mailSession}, [&] {
        if (nameServiceSession == nullptr) return NS_BAD_ARGUMENT;
        *nameServiceSession = 0;
        MailSession* session = registry().mailSessions.find(mailSession);
        if (session == nullptr) return NS_BAD_HANDLE;
        *nameServiceSession =
            registry().sessions.add(std::make_unique<NameServiceSession>(NameServiceSession{session->workspace}));
        return NS_SUCCESS;
    });
}

NSSTATUS NSENDSESSION(NSHANDLE nameServiceSession) {
    return guarded("NSENDSESSION", {nameServiceSession}, [&] {
        // Drops this session's reference only; the logon it came from stays open.
        return registry().sessions.remove(nameServiceSession) ? NS_SUCCESS : NS_BAD_HANDLE;
    });
}

}  // extern "C"
