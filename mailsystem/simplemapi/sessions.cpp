#include "sessions.h"

#include "failure.h"
#include "imap_store.h"
#include "outside_recipients.h"
#include "maildir_store.h"

#include <limits>
#include <map>
#include <mutex>

namespace simplemapi {

namespace {

struct SessionTable {
    std::mutex lock;
    std::map<LHANDLE, std::unique_ptr<Session>> sessions;
    LHANDLE lastHandle = 0;
};

SessionTable& table() {
    static SessionTable instance;
    return instance;
}

}  // namespace

Session::Session(postoffice::PostOffice&& openedOffice, postoffice::Account openedAccount,
                 std::unique_ptr<Store> openedStore)
    : office(std::move(openedOffice)),
      account(std::move(openedAccount)),
      domain(office.domain()),
      store(std::move(openedStore)),
      temp(office.folder().string() + "\n" + account.login + "\n") {}

std::string Session::address() const {
    if (remote)
        if (std::optional<std::string> own = remoteAddress(*remote)) return *own;
    return account.login + "@" + domain;
}

std::unique_ptr<Session> openSession(const std::string& login, const char* password) {
    postoffice::PostOffice office;
    // No post office, or one that cannot be entered or is another user's: no mail system to
    // log on to (MAPI_E_FAILURE), not a login's fault.
    if (!office.exists()) fail(MAPI_E_FAILURE);
    office.checkReachable();
    // The server alone decides a remote account's logon: the post office keeps no password.
    if (std::optional<postoffice::Account> known = office.accounts().find(login))
        if (std::optional<postoffice::RemoteAccount> remote = office.remoteAccount(*known)) {
            if (*password == '\0') fail(MAPI_E_LOGIN_FAILURE);  // no server takes it
            auto store = std::make_unique<ImapStore>(*remote, password, office.envelopeCacheFile(*known));
            auto session = std::make_unique<Session>(std::move(office), std::move(*known), std::move(store));
            session->remote = std::move(remote);
            session->remotePassword = std::make_unique<SecretText>(password);
            return session;
        }
    std::optional<postoffice::Account> account = office.accounts().authenticate(login, password);
    if (!account) fail(MAPI_E_LOGIN_FAILURE);
    auto store = std::make_unique<MaildirStore>(office.mailbox(*account), office.envelopeCacheFile(*account));
    return std::make_unique<Session>(std::move(office), std::move(*account), std::move(store));
}

bool needsNoPassword(const std::string& login) {
    postoffice::PostOffice office;
    if (!office.exists()) return false;
    std::optional<postoffice::Account> account = office.accounts().find(login);
    return account && !account->hasPassword && !office.remoteAccount(*account);
}

LHANDLE addSession(std::unique_ptr<Session> session) {
    SessionTable& t = table();
    std::lock_guard guard(t.lock);
    // Handles count up and are never reused, so a stale handle cannot reach a newer
    // session; the 32-bit range is not exhausted by any real process.
    if (t.lastHandle == std::numeric_limits<uint32_t>::max()) fail(MAPI_E_TOO_MANY_SESSIONS);
    LHANDLE handle = ++t.lastHandle;
    t.sessions.emplace(handle, std::move(session));
    return handle;
}

Session* findSession(LHANDLE handle) {
    SessionTable& t = table();
    std::lock_guard guard(t.lock);
    auto found = t.sessions.find(handle);
    return found == t.sessions.end() ? nullptr : found->second.get();
}

std::unique_ptr<Session> removeSession(LHANDLE handle) {
    SessionTable& t = table();
    std::lock_guard guard(t.lock);
    auto found = t.sessions.find(handle);
    if (found == t.sessions.end()) return nullptr;
    std::unique_ptr<Session> session = std::move(found->second);
    t.sessions.erase(found);
    return session;
}

Session* latestSession() {
    SessionTable& t = table();
    std::lock_guard guard(t.lock);
    return t.sessions.empty() ? nullptr : t.sessions.rbegin()->second.get();
}

}  // namespace simplemapi
