/*
 * Makes an identifier's parts from a file name and, where the name has no seconds, the file's
 * modification time, then writes parts as text and orders parts and texts. Text is built backwards
 * from the end of a buffer on the caller's stack, hash first and seconds last, so the one field
 * that can outgrow its width grows to the left. A key is split into numbers once if it has the
 * usual form; any other key is compared as text, against parts written out for the purpose. The
 * functions share no state, and null means that a text does not have the form asked for.
 */
#include "message_identifier.h"

#include <array>
#include <cstring>

namespace postoffice {

namespace {

constexpr size_t secondsDigits = 11;
constexpr size_t microsecondsDigits = 6;
constexpr size_t hashDigits = 16;
// 11 + 1 + 6 + 1 + 16 = 35 characters, the only length usualParts() takes apart.
constexpr size_t usualLength = secondsDigits + 1 + microsecondsDigits + 1 + hashDigits;
// The longest identifier: seconds of twenty digits.
constexpr size_t longestLength = 20 + 1 + microsecondsDigits + 1 + hashDigits;

// Null for an empty text, a text over maxDigits, or anything but digits. Callers allow 11 digits
// at most, so the value cannot overflow 64 bits. Leading zeros count towards the length.
std::optional<uint64_t> digitsValue(std::string_view text, size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

// The "M<microseconds>" of the name's second part, as in "1703000000.M123P45Q6.host".
std::optional<uint64_t> nameMicroseconds(std::string_view baseName) {
    size_t dot = baseName.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view part = baseName.substr(dot + 1);
    part = part.substr(0, part.find('.'));
    // The marker may stand anywhere in the part, and the first one counts. In the example the part
    // is "M123P45Q6", the digits stop at 'P' and the value is 123. No digits after the marker, or
    // more than six, give null.
    size_t marker = part.find('M');
    if (marker == std::string_view::npos) return std::nullopt;
    std::string_view digits = part.substr(marker + 1);
    size_t end = 0;
    while (end < digits.size() && digits[end] >= '0' && digits[end] <= '9') ++end;
    std::optional<uint64_t> value = digitsValue(digits.substr(0, end), microsecondsDigits);
    if (value && *value > 999999) return std::nullopt;
    return value;
}

// The hash is part of each identifier, so changing it in any way would give existing messages new
// identifiers.
uint64_t nameHash(std::string_view text) {
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a, 64 bits
    for (char c : text) {
        // Without the cast, a byte above 127 could be sign-extended and change the upper bits too,
        // making the hash depend on whether char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Writes value's decimal digits ending at end, two at a time, with zeros in front up to
// width (never cut); gives where they begin.
char* putDigits(char* end, uint64_t value, size_t width) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* at = end;
    // For 1234 at width 6 this writes "34" and leaves 12, which is written as a last pair; two
    // zeros in front then give "001234".
    while (value >= 100) {
        at -= 2;
        std::memcpy(at, pairs + value % 100 * 2, 2);
        value /= 100;
    }
    if (value >= 10) {
        at -= 2;
        std::memcpy(at, pairs + value * 2, 2);
    } else {
        *--at = static_cast<char>('0' + value);
    }
    while (static_cast<size_t>(end - at) < width) *--at = '0';
    return at;
}

// The identifier's text in room, ending at its end; gives where it begins.
char* putIdentifier(std::array<char, longestLength>& room, const IdentifierParts& parts) {
    // Each byte's two hex digits, so that the hash is written a byte at a time.
    static constexpr std::array<char, 512> hexPairs = [] {
        constexpr char digits[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (size_t byte = 0; byte < 256; ++byte) {
            // Byte 0xaf (175) has its digits 'a' and 'f' at places 350 and 351.
            pairs[2 * byte] = digits[byte >> 4];
            pairs[2 * byte + 1] = digits[byte & 0xf];
        }
        return pairs;
    }();
    // The hash fills the last 16 characters, its highest byte first, so that its text sorts as its
    // number does.
    char* at = room.data() + room.size() - hashDigits;
    for (size_t byte = 0; byte < hashDigits / 2; ++byte)
        std::memcpy(at + 2 * byte, &hexPairs[2 * (parts.hash >> (56 - 8 * byte) & 0xff)], 2);
    *--at = '.';
    at = putDigits(at, parts.microseconds, microsecondsDigits);
    *--at = '.';
    return putDigits(at, parts.seconds, secondsDigits);
}

// The view points into room, so it holds only while room lives and is not written again.
std::string_view textOf(std::array<char, longestLength>& room, const IdentifierParts& parts) {
    const char* begin = putIdentifier(room, parts);
    return {begin, static_cast<size_t>(room.data() + room.size() - begin)};
}

int sign(int order) { return (order > 0) - (order < 0); }

// Capital letters are refused because putIdentifier() writes small ones: a capital would have the
// same value but another place in text order.
std::optional<uint64_t> hexValue(std::string_view text) {
    uint64_t value = 0;
    for (char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            return std::nullopt;
        value = value << 4 | digit;
    }
    return value;
}

// The parts of a text of the usual length and form; null for any other text.
std::optional<IdentifierParts> usualParts(std::string_view text) {
    // The length is tested first, which keeps the two dot positions, 11 and 18, inside the text.
    if (text.size() != usualLength || text[secondsDigits] != '.' || text[secondsDigits + 1 + microsecondsDigits] != '.')
        return std::nullopt;
    std::optional<uint64_t> seconds = digitsValue(text.substr(0, secondsDigits), secondsDigits);
    std::optional<uint64_t> microseconds = digitsValue(text.substr(secondsDigits + 1, microsecondsDigits), microsecondsDigits);
    std::optional<uint64_t> hash = hexValue(text.substr(usualLength - hashDigits));
    if (!seconds || !microseconds || !hash) return std::nullopt;
    return IdentifierParts{*seconds, static_cast<uint32_t>(*microseconds), *hash};
}

}  // namespace

std::optional<uint64_t> nameSeconds(std::string_view baseName) {
    size_t dot = baseName.find('.');
    // Without a dot the whole name is tried, so a name of digits alone counts as seconds. More
    // than 11 digits give null, and the modification time is used instead.
    return digitsValue(baseName.substr(0, dot), secondsDigits);
}

IdentifierParts identifierParts(std::string_view baseName, const struct timespec& modified) {
    return identifierParts(baseName, nameSeconds(baseName), modified);
}

IdentifierParts identifierParts(std::string_view baseName, std::optional<uint64_t> seconds, const struct timespec& modified) {
    IdentifierParts parts;
    parts.hash = nameHash(baseName);
    // Both times come from one source: a name with seconds but no usable microseconds gets 0, not
    // the file's, so its identifier does not depend on the modification time.
    if (seconds) {
        parts.seconds = *seconds;
        parts.microseconds = static_cast<uint32_t>(nameMicroseconds(baseName).value_or(0));
    } else {
        // A time before 1970 becomes 0; cast as it is, it would turn into a huge number and sort
        // last.
        parts.seconds = modified.tv_sec < 0 ? 0 : static_cast<uint64_t>(modified.tv_sec);
        parts.microseconds = modified.tv_nsec < 0 ? 0 : static_cast<uint32_t>(modified.tv_nsec / 1000 % 1000000);
    }
    return parts;
}

void assignIdentifier(std::string& id, const IdentifierParts& parts) {
    std::array<char, longestLength> room;
    id.assign(textOf(room, parts));
}

std::string messageIdentifier(std::string_view baseName, const struct timespec& modified) {
    std::string id;
    assignMessageIdentifier(id, baseName, modified);
    return id;
}

void assignMessageIdentifier(std::string& id, std::string_view baseName, const struct timespec& modified) {
    assignIdentifier(id, identifierParts(baseName, modified));
}

int compareTexts(const IdentifierParts& a, const IdentifierParts& b) {
    // Two buffers, since both texts must exist at once. As texts, 100000000000 seconds sort before
    // 99999999999, because '1' comes before '9'.
    std::array<char, longestLength> left, right;
    return sign(textOf(left, a).compare(textOf(right, b)));
}

// Only a view of text is kept, so the caller's characters must outlive the key.
IdentifierKey::IdentifierKey(std::string_view text) : text_(text), parts_(usualParts(text)) {}

int IdentifierKey::compareText(const IdentifierParts& parts) const {
    // Works for any key text: an empty seed, for one, sorts before every identifier.
    std::array<char, longestLength> room;
    return sign(text_.compare(textOf(room, parts)));
}

}  // namespace postoffice
