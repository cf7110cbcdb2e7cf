// One logged-on connection to an account's IMAP server, with INBOX selected: what the IMAP
// store asks of the server. The connection itself lives in the remote-mail library
// (remote_mail.h), made with remoteMail().connectImap.
//
// Failures throw Failure: MAPI_E_LOGIN_FAILURE when the server refuses the login,
// MAPI_E_FAILURE when it cannot be reached, its certificate is not trusted, it stops
// answering or answers what it should not. After a failure the connection is broken and
// every call fails until the owner makes a new one.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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
    virtual ~ImapConnection() = default;

    virtual bool broken() const = 0;
    // The UIDVALIDITY INBOX had when last selected.
    virtual uint32_t uidValidity() const = 0;

    // Selects INBOX again (learning a changed UIDVALIDITY) and lists every message from
    // the UID firstUid on.
    virtual std::vector<ImapMessage> list(uint32_t firstUid = 1) = 0;
    // The headers of the messages uids, without touching \Seen; those gone are left out.
    virtual std::vector<ImapHeader> headers(const std::vector<uint32_t>& uids) = 0;
    // Hands the whole message to write piece by piece; false when it is gone.
    virtual bool fetchWhole(uint32_t uid, const std::function<void(std::string_view)>& write) = 0;
    virtual void markSeen(uint32_t uid) = 0;
    // Flags the message \Deleted and expunges it alone (UID EXPUNGE); false when it is gone.
    virtual bool remove(uint32_t uid) = 0;
};

}  // namespace simplemapi
