// Where a mail server is: imaps://host[:port] or imap://host[:port] (STARTTLS) for an
// account's mailbox, smtps://host[:port] or smtp://host[:port] (STARTTLS) for submission.
// Both kinds always speak TLS; a URL carries no user, password, path or query.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace postoffice {

enum class ServerProtocol { Imap, Smtp };

struct ServerUrl {
    ServerProtocol protocol = ServerProtocol::Imap;
    bool implicitTls = true;  // imaps/smtps; false: STARTTLS on a plain connection
    std::string host;         // a name, an IPv4 address, or an IPv6 address without brackets
    uint16_t port = 0;

    // The URL in its usual form, with the port.
    std::string text() const;
};

// The URL of a server of protocol; null when url is not one (another scheme, a user part,
// a path beyond "/", a bad host or port).
std::optional<ServerUrl> parseServerUrl(std::string_view url, ServerProtocol protocol);

}  // namespace postoffice
