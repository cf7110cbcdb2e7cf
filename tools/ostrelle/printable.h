// Texts from the mail system are outside input: before they reach the terminal, control
// characters (C0, DEL and C1, such as the one-byte CSI U+009B), the bidirectional
// embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069) and bytes that are
// no UTF-8 are shown as '?', so that no name or text can move the cursor, change the screen
// or turn what follows around.
#pragma once

#include <string>
#include <string_view>

namespace ostrelle {

// The filter for a text that comes in pieces: a UTF-8 sequence cut between two pieces is
// judged whole.
class TerminalText {
public:
    // keepLines: line ends and tabs pass, for message texts.
    explicit TerminalText(bool keepLines) : keepLines_(keepLines) {}
    // What of piece can be shown now.
    std::string add(std::string_view piece);
    // What is left at the end: an unfinished sequence, shown as '?'.
    std::string finish();

private:
    bool keepLines_;
    std::string pending_;
};

// A whole text for one line: no line ends either.
std::string printable(const char* text);
// The same, appended to line.
void appendPrintable(std::string& line, const char* text);

}  // namespace ostrelle
