#include "printable.h"

#include <cstdint>
#include <cstring>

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

bool isPlain(char c) { return c >= 0x20 && c < 0x7F; }

// Whether each of the eight bytes of word is plain: none at or above 0x80, none below 0x20
// (a borrow past a byte's top bit), none 0x7F (a zero after the exclusive or).
bool allPlain(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t tops = 0x8080808080808080ULL;
    const uint64_t belowSpace = (word - ones * 0x20) & ~word;
    const uint64_t deletes = word ^ (ones * 0x7F);
    const uint64_t isDelete = (deletes - ones) & ~deletes;
    return ((word | belowSpace | isDelete) & tops) == 0;
}

// The end of the run of plain bytes of text from at, looked at eight at a time.
size_t plainRunEnd(std::string_view text, size_t at) {
    for (uint64_t word = 0; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if (!allPlain(word)) break;
    }
    while (at < text.size() && isPlain(text[at])) ++at;
    return at;
}

// Appends what of text can be shown to shown; gives the length of an unfinished sequence at
// text's end, which is left out for the next piece to complete (0 when there is none).
size_t showInto(std::string_view text, bool keepLines, std::string& shown) {
    size_t at = 0;
    while (at < text.size()) {
        // Plain ASCII, by far the most of any text, goes in runs.
        size_t plainEnd = plainRunEnd(text, at);
        shown.append(text.data() + at, plainEnd - at);
        at = plainEnd;
        if (at == text.size()) break;
        size_t length = sequenceLength(static_cast<unsigned char>(text[at]));
        if (length == 0) {
            shown += shownInstead;
            ++at;
            continue;
        }
        if (at + length > text.size()) {
            // Cut at the text's end: judged with the next piece. A follower that is wrong
            // already is judged now.
            std::string_view rest = text.substr(at);
            bool followersSoFar = true;
            for (size_t i = 1; i < rest.size(); ++i)
                followersSoFar = followersSoFar && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80;
            if (followersSoFar) return rest.size();
            shown += shownInstead;
            ++at;
            continue;
        }
        uint32_t codePoint = 0;
        std::string_view sequence = text.substr(at, length);
        if (!decode(sequence, codePoint)) {
            shown += shownInstead;
            ++at;
            continue;
        }
        if (isShown(codePoint, keepLines))
            shown += sequence;
        else
            shown += shownInstead;
        at += length;
    }
    return 0;
}

}  // namespace

std::string TerminalText::add(std::string_view piece) {
    std::string joined;
    std::string_view text = piece;
    if (!pending_.empty()) {
        joined = pending_ + std::string(piece);
        text = joined;
    }
    std::string shown;
    shown.reserve(text.size());
    size_t unfinished = showInto(text, keepLines_, shown);
    pending_.assign(text.substr(text.size() - unfinished));
    return shown;
}

std::string TerminalText::finish() {
    std::string rest = pending_.empty() ? "" : std::string(1, shownInstead);
    pending_.clear();
    return rest;
}

void appendPrintable(std::string& line, const char* text) {
    if (text != nullptr && showInto(text, false, line) != 0) line += shownInstead;
}

std::string printable(const char* text) {
    std::string shown;
    appendPrintable(shown, text);
    return shown;
}

}  // namespace ostrelle
