/*
 * Reduces a name to one path component in steps whose order matters: the folder part goes first,
 * then characters are replaced, then the length is cut, and the check for a usable rest comes last
 * because it judges the outcome.
 */
#include "safe_name.h"

#include <string_view>

namespace simplemapi {

namespace {

// Room below the usual 255-byte component limit for a " (n)" suffix.
constexpr size_t kNameLimit = 200;
constexpr std::string_view kFallbackName = "attachment";

std::string_view lastComponent(std::string_view name) {
    size_t separator = name.find_last_of("/\\");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Cuts at most limit bytes without splitting a UTF-8 sequence.
void cutUtf8(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    // If byte 200 continues a character begun at 199, end steps back to 199 and the whole
    // character goes.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

}  // namespace

std::string safeFileName(const std::optional<std::string>& name) {
    if (!name) return std::string(kFallbackName);
    std::string safe(lastComponent(*name));
    for (char& c : safe)
        if (isControl(static_cast<unsigned char>(c))) c = '_';
    // Searching again from the same place handles longer runs: "a...b" becomes "a__.b".
    for (size_t dots = safe.find(".."); dots != std::string::npos; dots = safe.find("..", dots)) safe[dots] = '_';
    if (!safe.empty() && safe.front() == '.') safe.front() = '_';
    cutUtf8(safe, kNameLimit);
    // Also catches an empty rest, as from a name ending in '/'.
    if (safe.find_first_not_of("_. ") == std::string::npos) return std::string(kFallbackName);
    return safe;
}

std::string numberedFileName(const std::string& safeName, unsigned n) {
    size_t dot = safeName.rfind('.');
    // Without an extension the number goes at the end; "a.tar.gz" with 2 gives "a.tar (2).gz".
    if (dot == std::string::npos || dot == 0) dot = safeName.size();
    return safeName.substr(0, dot) + " (" + std::to_string(n) + ")" + safeName.substr(dot);
}

}  // namespace simplemapi
