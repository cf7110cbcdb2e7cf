/*
 * Scans a header value from left to right and rewrites only runs of two or more encoded words.
 * wordAt checks the syntax at one position, adjacentWord finds the word that continues a run, and
 * joinedEncodedWords decodes the run's words one by one and encodes their joined bytes again. Text
 * outside such runs is copied as it stands.
 */
#include "encoded_words.h"

#include <gmime/gmime.h>

#include <memory>
#include <optional>
#include <vector>

namespace simplemapi {

namespace {

// One "=?charset?B|Q?text?=" of the value: where it stands and what it says.
struct EncodedWord {
    size_t begin = 0;
    size_t end = 0;  // just past its "?="
    // Both views point into the scanned value, so a word must not outlive it.
    std::string_view charset;
    char encoding = 'B';
    std::string_view text;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool sameCharset(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The encoded word starting at begin, when one does.
std::optional<EncodedWord> wordAt(std::string_view value, size_t begin) {
    // begin may equal value.size(), as after trailing blanks: an empty piece is then compared and
    // does not match.
    if (value.compare(begin, 2, "=?") != 0) return std::nullopt;
    size_t charsetEnd = value.find('?', begin + 2);
    if (charsetEnd == std::string_view::npos || charsetEnd == begin + 2 || charsetEnd + 2 >= value.size() ||
        value[charsetEnd + 2] != '?')
        return std::nullopt;
    char encoding = g_ascii_toupper(value[charsetEnd + 1]);
    if (encoding != 'B' && encoding != 'Q') return std::nullopt;
    size_t textBegin = charsetEnd + 3;
    // The search starts behind the delimiter, so in "=?a?Q?=41?=" the "?=" before 41 is not taken
    // for the end: the text is "=41".
    size_t textEnd = value.find("?=", textBegin);
    if (textEnd == std::string_view::npos) return std::nullopt;
    std::string_view text = value.substr(textBegin, textEnd - textBegin);
    for (char c : text)
        if (isBlank(c)) return std::nullopt;
    std::string_view charset = value.substr(begin + 2, charsetEnd - begin - 2);
    charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
    for (char c : charset)
        if (isBlank(c)) return std::nullopt;
    return EncodedWord{begin, textEnd + 2, charset, encoding, text};
}

// The next word after one that ends at from, when only blanks stand between them.
std::optional<EncodedWord> adjacentWord(std::string_view value, size_t from) {
    while (from < value.size() && isBlank(value[from])) ++from;
    return wordAt(value, from);
}

// The word's bytes, decoded on their own (a base64 word without its padding too).
std::string decodedBytes(const EncodedWord& word) {
    std::string input(word.text);
    if (word.encoding == 'B') {
        while (input.size() % 4 != 0) input += '=';  // an unpadded word's last bits count too
    } else {
        // Done before decoding, so that an underscore written as "=5F" stays one.
        for (char& c : input)
            if (c == '_') c = ' ';
    }
    std::string bytes(input.size() + 3, '\0');
    auto* in = reinterpret_cast<const unsigned char*>(input.data());
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    // Fresh state for each word keeps one word's padding from ending the next.
    int state = 0;
    guint32 save = 0;
    bytes.resize(word.encoding == 'B' ? g_mime_encoding_base64_decode_step(in, input.size(), out, &state, &save)
                                      : g_mime_encoding_quoted_decode_step(in, input.size(), out, &state, &save));
    return bytes;
}

// Words that came in Q encoding leave as base64 too.
std::string base64Word(std::string_view charset, const std::string& bytes) {
    std::unique_ptr<gchar, decltype(&g_free)> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()), g_free);
    return "=?" + std::string(charset) + "?B?" + encoded.get() + "?=";
}

}  // namespace

std::string joinedEncodedWords(std::string_view value) {
    std::string result;
    size_t copied = 0;
    for (size_t at = value.find("=?"); at != std::string_view::npos; at = value.find("=?", at)) {
        std::optional<EncodedWord> first = wordAt(value, at);
        if (!first) {
            // Only these two characters are skipped, since a valid word may start soon after.
            at += 2;
            continue;
        }
        std::vector<EncodedWord> run{*first};
        while (std::optional<EncodedWord> next = adjacentWord(value, run.back().end)) {
            // The word that breaks the run is not lost: the scan goes on at the run's end and
            // meets it as a first word.
            if (!sameCharset(next->charset, first->charset)) break;
            run.push_back(*next);
        }
        at = run.back().end;
        // copied stays behind, so a lone word goes out later with the plain text around it.
        if (run.size() < 2) continue;
        std::string bytes;
        // Words "ww==" and "nA==" give the bytes C3 and 9C, which together become "w5w=", one
        // whole UTF-8 character.
        for (const EncodedWord& word : run) bytes += decodedBytes(word);
        result.append(value.substr(copied, first->begin - copied));
        result += base64Word(first->charset, bytes);
        // Moving past the whole run also drops the blanks between its words.
        copied = at;
    }
    result.append(value.substr(copied));
    return result;
}

}  // namespace simplemapi
