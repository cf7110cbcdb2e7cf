// The check of a server's certificate chain before any secret is sent: it must lead to a
// trusted CA (the system's, or the account's own CA file) and name the host connected to.
// There is no way to turn the check off.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simplemapi {

// chain holds the server's certificates (DER), its own first. True when the chain is
// trusted and the first certificate is valid for host (a name or an IP address).
bool isTrustedPeer(const std::vector<std::string>& chain, std::string_view host,
                   const std::optional<std::filesystem::path>& caFile);

}  // namespace simplemapi
