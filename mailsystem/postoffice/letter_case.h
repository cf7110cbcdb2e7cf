// Names of the post office (logins, book entries, groups) are compared without regard to
// the case of A to Z only, as the VIM interface compares them.
#pragma once

#include <algorithm>
#include <string_view>

namespace postoffice {

constexpr char lowerAsciiLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return lowerAsciiLetter(x) == lowerAsciiLetter(y); });
}

}  // namespace postoffice
