/*
 * Converts mail server URLs between text and their parts. Parsing looks up the scheme for the
 * wanted protocol, which settles the kind of TLS and the default port, then splits host and port
 * and checks each against a strict set of characters. The text form names the port even when it is
 * the default, and parsing accepts that form again.
 */
#include "server_url.h"

#include <charconv>

namespace postoffice {

namespace {

struct Scheme {
    std::string_view name;
    ServerProtocol protocol;
    bool implicitTls;
    uint16_t defaultPort;
};

// smtp:// means the submission port with STARTTLS, as mail clients use it.
constexpr Scheme kSchemes[] = {
    {"imaps", ServerProtocol::Imap, true, 993},
    {"imap", ServerProtocol::Imap, false, 143},
    {"smtps", ServerProtocol::Smtp, true, 465},
    {"smtp", ServerProtocol::Smtp, false, 587},
};

// Longest host name (a DNS name).
constexpr size_t kMaxHostLength = 253;

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isIpv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

template <typename Predicate>
bool allOf(std::string_view text, Predicate accepted) {
    for (char c : text)
        if (!accepted(c)) return false;
    return !text.empty();
}

// The whole text must be a number from 1 to 65535: "993x" stops before the end, "+25" is no number
// to from_chars, and "0" and "65536" are out of range.
std::optional<uint16_t> portOf(std::string_view text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

std::string ServerUrl::text() const {
    std::string scheme = protocol == ServerProtocol::Imap ? "imap" : "smtp";
    if (implicitTls) scheme += 's';
    // A host with a colon is an IPv6 address; without brackets its colons would run into the
    // port's.
    std::string shownHost = host.find(':') == std::string::npos ? host : "[" + host + "]";
    return scheme + "://" + shownHost + ":" + std::to_string(port);
}

std::optional<ServerUrl> parseServerUrl(std::string_view url, ServerProtocol protocol) {
    size_t separator = url.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    std::string_view schemeName = url.substr(0, separator);
    const Scheme* scheme = nullptr;
    for (const Scheme& known : kSchemes)
        if (known.protocol == protocol && known.name == schemeName) scheme = &known;
    if (scheme == nullptr) return std::nullopt;
    std::string_view rest = url.substr(separator + 3);
    // Just one closing slash is dropped. Any further slash, a path or a user part then fails the
    // character checks below.
    if (rest.ends_with('/')) rest.remove_suffix(1);
    ServerUrl parsed{protocol, scheme->implicitTls, {}, scheme->defaultPort};
    std::string_view portText;
    if (rest.starts_with('[')) {
        size_t close = rest.find(']');
        if (close == std::string_view::npos || !allOf(rest.substr(1, close - 1), isIpv6Character)) return std::nullopt;
        parsed.host = rest.substr(1, close - 1);
        rest.remove_prefix(close + 1);
        if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
        if (!rest.empty()) portText = rest.substr(1);
    } else {
        size_t colon = rest.find(':');
        std::string_view host = rest.substr(0, colon);
        if (host.size() > kMaxHostLength || !allOf(host, isHostCharacter)) return std::nullopt;
        parsed.host = host;
        if (colon != std::string_view::npos) portText = rest.substr(colon + 1);
    }
    if (rest.find(':') != std::string_view::npos || !portText.empty()) {
        std::optional<uint16_t> port = portOf(portText);
        if (!port) return std::nullopt;
        parsed.port = *port;
    }
    return parsed;
}

}  // namespace postoffice
