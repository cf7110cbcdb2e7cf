// A message's identifier: the seconds and microseconds of its delivery (from its file's
// name, else its modification time) and a hash of its name without flags, written at fixed
// widths as "SSSSSSSSSSS.UUUUUU.HHHHHHHHHHHHHHHH", so that as texts identifiers sort in
// delivery order. A listing keeps them as their parts, which take less room and compare
// quicker, in exactly the order of the texts.
#pragma once

#include <ctime>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace postoffice {

struct IdentifierParts {
    uint64_t seconds = 0;
    uint32_t microseconds = 0;
    uint64_t hash = 0;
};

// The leading "<seconds>." of a Maildir name, when it has them.
std::optional<uint64_t> nameSeconds(std::string_view baseName);

// The parts of the identifier of a file whose name without flags is baseName, given its
// modification time (used only when the name does not carry the time itself).
IdentifierParts identifierParts(std::string_view baseName, const struct timespec& modified);
// The same for a name whose leading seconds nameSeconds gave already.
IdentifierParts identifierParts(std::string_view baseName, std::optional<uint64_t> seconds, const struct timespec& modified);
// Writes parts as their identifier into id, reusing its room.
void assignIdentifier(std::string& id, const IdentifierParts& parts);

std::string messageIdentifier(std::string_view baseName, const struct timespec& modified);
void assignMessageIdentifier(std::string& id, std::string_view baseName, const struct timespec& modified);

// Seconds below this fill their width exactly; later ones (after the year 5000, from a
// modification time) make a longer text, which sorts by its characters, not its value.
inline constexpr uint64_t fixedWidthSeconds = 100'000'000'000;

inline int compareValues(const IdentifierParts& a, const IdentifierParts& b) {
    if (a.seconds != b.seconds) return a.seconds < b.seconds ? -1 : 1;
    if (a.microseconds != b.microseconds) return a.microseconds < b.microseconds ? -1 : 1;
    if (a.hash != b.hash) return a.hash < b.hash ? -1 : 1;
    return 0;
}
int compareTexts(const IdentifierParts& a, const IdentifierParts& b);

// Orders identifiers as their texts.
inline int compareIdentifiers(const IdentifierParts& a, const IdentifierParts& b) {
    if (a.seconds < fixedWidthSeconds && b.seconds < fixedWidthSeconds) return compareValues(a, b);
    return compareTexts(a, b);
}

// An identifier given as text (a walk's seed, a message asked for), to compare with parts:
// taken apart once when it has the usual form, else compared as text.
class IdentifierKey {
public:
    explicit IdentifierKey(std::string_view text);
    // Orders the key against parts as the texts.
    int compare(const IdentifierParts& parts) const {
        if (parts_ && parts.seconds < fixedWidthSeconds) return compareValues(*parts_, parts);
        return compareText(parts);
    }

private:
    int compareText(const IdentifierParts& parts) const;

    std::string_view text_;
    std::optional<IdentifierParts> parts_;
};

}  // namespace postoffice
