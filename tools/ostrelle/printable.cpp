#include "printable.h"

#include <cstdint>

namespace ostrelle {

namespace {

constexpr char shownInstead = '?';

// The length a UTF-8 sequence announces by its first byte; 0 for a byte that starts none.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The code point of a whole sequence, or nothing for an ill-formed one (a wrong follower,
// an overlong form, a surrogate, beyond U+10FFFF).
bool decode(std::string_view sequence, uint32_t& codePoint) {
    static constexpr uint32_t leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    static constexpr uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const size_t length = sequence.size();
    codePoint = static_cast<unsigned char>(sequence[0]) & leadMask[length];
    for (size_t i = 1; i < length; ++i) {
        auto follower = static_cast<unsigned char>(sequence[i]);
        if ((follower & 0xC0) != 0x80) return false;
        codePoint = (codePoint << 6) | (follower & 0x3F);
    }
    return codePoint >= smallest[length] && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

bool isBidiControl(uint32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

bool isShown(uint32_t c, bool keepLines) {
    if (c < 0x20) return keepLines && (c == '\n' || c == '\t');
    return c != 0x7F && !(c >= 0x80 && c <= 0x9F) && !isBidiControl(c);
}

}  // namespace

std::string TerminalText::add(std::string_view piece) {
    std::string text = pending_ + std::string(piece);
    pending_.clear();
    std::string shown;
    shown.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t length = sequenceLength(static_cast<unsigned char>(text[at]));
        if (length == 0) {
            shown += shownInstead;
            ++at;
            continue;
        }
        if (at + length > text.size()) {
            // Cut at the piece's end: judged with the next piece. A follower that is wrong
            // already is judged now.
            std::string_view rest(text.data() + at, text.size() - at);
            bool followersSoFar = true;
            for (size_t i = 1; i < rest.size(); ++i)
                followersSoFar = followersSoFar && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80;
            if (followersSoFar) {
                pending_ = std::string(rest);
                break;
            }
            shown += shownInstead;
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        std::string_view sequence(text.data() + at, length);
        if (!decode(sequence, codePoint)) {
            shown += shownInstead;
            ++at;
            continue;
        }
        if (isShown(codePoint, keepLines_))
            shown += sequence;
        else
            shown += shownInstead;
        at += length;
    }
    return shown;
}

std::string TerminalText::finish() {
    std::string rest = pending_.empty() ? "" : std::string(1, shownInstead);
    pending_.clear();
    return rest;
}

std::string printable(const char* text) {
    TerminalText filter(false);
    std::string shown = filter.add(text == nullptr ? "" : text);
    return shown + filter.finish();
}

}  // namespace ostrelle
