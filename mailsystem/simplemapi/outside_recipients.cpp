/*
 * Tests by syntax alone whether a recipient entry or a remote account gives an address that SMTP
 * can carry, and answers with a copy of it or null; no account is looked up.
 */
#include "outside_recipients.h"

#include "address_text.h"

#include <algorithm>
#include <string_view>

namespace simplemapi {

namespace {

// local@host with both parts present and no blank or control character: what an SMTP
// envelope can carry.
bool isPlainAddress(std::string_view address) {
    size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
    return std::none_of(address.begin(), address.end(), [](char c) {
        // Without the cast, bytes of UTF-8 text would be negative where char is signed and so
        // count as blanks.
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || c == '<' || c == '>';
    });
}

}  // namespace

std::optional<std::string> outsideAddress(const MapiRecipDesc& recipient, const std::string& domain) {
    if (recipient.lpszAddress == nullptr) return std::nullopt;
    std::string_view address = withoutSmtpPrefix(recipient.lpszAddress);
    // The syntax test comes first, so an '@' surely exists when the host is cut out after it.
    if (!isPlainAddress(address) || sameIgnoringCase(address.substr(address.rfind('@') + 1), domain))
        return std::nullopt;
    return std::string(address);
}

std::optional<std::string> remoteAddress(const postoffice::RemoteAccount& remote) {
    if (!isPlainAddress(remote.remoteLogin)) return std::nullopt;
    return remote.remoteLogin;
}

}  // namespace simplemapi
