#include "safe_name.h"

#include <string_view>

namespace files {

namespace {

// Room below the usual 255-byte component limit for a " (n)" suffix.
constexpr size_t kNameLimit = 200;
constexpr std::string_view kFallbackName = "attachment";
// An extension longer than this is taken as part of the name when a name is shortened.
constexpr size_t kLongestExtension = 32;

std::string_view lastComponent(std::string_view name) {
    size_t separator = name.find_last_of("/\\");
    return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Where the extension starts (the last '.', not a leading one), else the end of the name.
size_t extensionStart(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 || name.size() - dot > kLongestExtension ? name.size() : dot;
}

// name with suffix inserted before its extension, the stem shortened so that the whole
// stays within limit bytes.
std::string fitName(const std::string& name, const std::string& suffix, size_t limit) {
    size_t dot = extensionStart(name);
    std::string stem = name.substr(0, dot);
    std::string tail = suffix + name.substr(dot);
    if (tail.size() >= limit) tail = suffix;
    cutUtf8(stem, limit > tail.size() ? limit - tail.size() : 0);
    return stem + tail;
}

}  // namespace

void cutUtf8(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

std::string safeFileName(const std::optional<std::string>& name) {
    if (!name) return std::string(kFallbackName);
    std::string safe(lastComponent(*name));
    for (char& c : safe)
        if (isControl(static_cast<unsigned char>(c))) c = '_';
    for (size_t dots = safe.find(".."); dots != std::string::npos; dots = safe.find("..", dots)) safe[dots] = '_';
    if (!safe.empty() && safe.front() == '.') safe.front() = '_';
    safe = fitName(safe, "", kNameLimit);
    if (safe.find_first_not_of("_. ") == std::string::npos) return std::string(kFallbackName);
    return safe;
}

std::string numberedFileName(const std::string& safeName, unsigned n, size_t limit) {
    return fitName(safeName, n == 0 ? "" : " (" + std::to_string(n) + ")", limit);
}

}  // namespace files
