// One logged-on connection to an account's IMAP server, with INBOX selected, through
// libetpan. TLS always (imaps, or STARTTLS for imap://), the certificate checked before the
// login is sent; every wait for the server ends after a timeout.
//
// Failures throw Failure: MAPI_E_LOGIN_FAILURE when the server refuses the login,
// MAPI_E_FAILURE when it cannot be reached, its certificate is not trusted, it stops
// answering or answers what it should not. After a failure the connection is broken and
// every call fails until the owner makes a new one.
#pragma once

#include "remote_accounts.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct mailimap;
struct mailimap_flag;

namespace simplemapi {

// A message as the server lists it.
struct ImapMessage {
    uint32_t uid = 0;
    bool seen = false;
    std::time_t arrived = 0;  // INTERNALDATE
};

struct ImapHeader {
    uint32_t uid = 0;
    std::string header;  // the header block with the empty line that ends it
};

class ImapConnection {
public:
    // Seconds to wait for a connection and for each reply.
    static constexpr time_t timeoutSeconds = 30;
    // Bytes of a message asked for in one fetch when it is read whole: it goes to a file
    // piece by piece and never has to fit in memory.
    static constexpr uint32_t wholeReadPiece = 4 << 20;

    // Connects, logs in as remote.remoteLogin with password and selects INBOX.
    ImapConnection(const postoffice::RemoteAccount& remote, const char* password);
    ~ImapConnection();
    ImapConnection(const ImapConnection&) = delete;
    ImapConnection& operator=(const ImapConnection&) = delete;

    bool broken() const { return broken_; }
    // The UIDVALIDITY INBOX had when last selected.
    uint32_t uidValidity() const { return uidValidity_; }

    // Selects INBOX again (learning a changed UIDVALIDITY) and lists every message from
    // the UID firstUid on.
    std::vector<ImapMessage> list(uint32_t firstUid = 1);
    // The headers of the messages uids, without touching \Seen; those gone are left out.
    std::vector<ImapHeader> headers(const std::vector<uint32_t>& uids);
    // Hands the whole message to write piece by piece; false when it is gone.
    bool fetchWhole(uint32_t uid, const std::function<void(std::string_view)>& write);
    void markSeen(uint32_t uid);
    // Flags the message \Deleted and expunges it alone (UID EXPUNGE); false when it is gone.
    bool remove(uint32_t uid);

private:
    struct Session;

    // Journals a command about to be sent (each one round trip) as a call "IMAP" with the
    // command's name; a fault the hooks make due breaks the connection with that result.
    void sent(const char* command);
    void connect(const postoffice::RemoteAccount& remote);
    void login(const std::string& user, const char* password);
    void select();
    // Adds flag (taken over) to the message's flags, silently.
    void addFlag(uint32_t uid, mailimap_flag* flag);
    bool exists(uint32_t uid);
    bool hasUidplus();
    // Checks a libetpan result: throws, and marks the connection broken, when it is not
    // a success.
    void check(int result);

    std::unique_ptr<Session> session_;
    uint32_t uidValidity_ = 0;
    bool broken_ = false;
};

}  // namespace simplemapi
