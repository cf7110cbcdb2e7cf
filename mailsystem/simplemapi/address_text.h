// How recipient addresses are compared and read: ASCII letters ignoring case, and the
// "SMTP:" prefix a Simple MAPI address may carry.
#pragma once

#include "letter_case.h"

#include <string_view>

namespace simplemapi {

using postoffice::sameIgnoringCase;

inline std::string_view withoutSmtpPrefix(std::string_view address) {
    constexpr std::string_view prefix = "SMTP:";
    if (address.size() >= prefix.size() && sameIgnoringCase(address.substr(0, prefix.size()), prefix))
        address.remove_prefix(prefix.size());
    return address;
}

}  // namespace simplemapi
