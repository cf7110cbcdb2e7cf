// How recipient addresses are compared and read: ASCII letters ignoring case, and the
// "SMTP:" prefix a Simple MAPI address may carry.
#pragma once

#include <algorithm>
#include <string_view>

namespace simplemapi {

inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

inline std::string_view withoutSmtpPrefix(std::string_view address) {
    constexpr std::string_view prefix = "SMTP:";
    if (address.size() >= prefix.size() && sameIgnoringCase(address.substr(0, prefix.size()), prefix))
        address.remove_prefix(prefix.size());
    return address;
}

}  // namespace simplemapi
