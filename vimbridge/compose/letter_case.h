// Type names of the interface, and address-book names, are compared without regard to the
// case of A to Z only.
#pragma once

namespace vimbridge {

constexpr char lowerAsciiLetter(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when both strings are equal but for the case of A to Z; false when either is null.
constexpr bool equalsIgnoringLetterCase(const char* left, const char* right) {
    if (left == nullptr || right == nullptr) return false;
    for (; *left != '\0' && *right != '\0'; ++left, ++right)
        if (lowerAsciiLetter(*left) != lowerAsciiLetter(*right)) return false;
    return *left == *right;
}

// True when text begins with prefix but for the case of A to Z (every text begins with "");
// false when either is null.
constexpr bool startsIgnoringLetterCase(const char* text, const char* prefix) {
    if (text == nullptr || prefix == nullptr) return false;
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text == '\0' || lowerAsciiLetter(*text) != lowerAsciiLetter(*prefix)) return false;
    return true;
}

}  // namespace vimbridge
