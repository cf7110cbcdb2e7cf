// The client's filter for texts on their way to the terminal, byte by byte: what the mail
// system cannot send it (bytes that are no UTF-8) as much as what it can.
#include "printable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Printable, EverySequenceIsShownWholeOrAsOneMark) {
    struct Row {
        const char* row;
        std::vector<std::string> pieces;  // given to the filter one after the other
        bool keepLines;
        std::string shown;
    };
    const Row rows[] = {
        {"plain", {"hello, world ~"}, false, "hello, world ~"},
        {"UTF-8 of every length", {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xa7"}, false,
         "\xc3\xa9\xe2\x82\xac\xf0\x9f\x93\xa7"},
        {"C0, DEL and C1", {"a\x1b" "b\x7f" "c\xc2\x9b" "d\xc2\x85"}, false, "a?b?c?d?"},
        {"direction characters", {"\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9\xe2\x80\x8e"}, false,
         "????\xe2\x80\x8e"},
        {"line ends on one line", {"a\nb\tc\r"}, false, "a?b?c?"},
        {"line ends in a text", {"a\nb\tc\r"}, true, "a\nb\tc?"},
        {"lone followers and bytes that start nothing", {"\x80\xbf\xc0\xc1\xf5\xff"}, false, "??????"},
        {"overlong form", {"a\xc0\xaf" "b", "\xe0\x80\xaf"}, false, "a??b???"},
        {"surrogate", {"a\xed\xa0\x80" "b"}, false, "a???b"},
        {"beyond U+10FFFF", {"\xf4\x90\x80\x80"}, false, "????"},
        {"wrong follower", {"a\xe2(\xa1" "b"}, false, "a?(?b"},
        {"unfinished at the end", {"ab\xe2\x80"}, false, "ab?"},
        {"unfinished, then no follower", {"ab\xe2", "(c"}, false, "ab?(c"},
        {"wrong follower before the end", {"ab\xe2("}, false, "ab?("},
        {"a character cut between pieces", {"caf\xc3", "\xa9 \xf0\x9f", "\x93\xa7"}, true,
         "caf\xc3\xa9 \xf0\x9f\x93\xa7"},
        {"an override cut between pieces", {"a\xe2\x80", "\xae" "b"}, true, "a?b"},
        {"empty pieces", {"", "a\xe2", "", "\x82\xac", ""}, false, "a\xe2\x82\xac"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        ostrelle::TerminalText filter(row.keepLines);
        std::string shown;
        std::string whole;
        for (const std::string& piece : row.pieces) {
            shown += filter.add(piece);
            whole += piece;
        }
        shown += filter.finish();
        EXPECT_EQ(shown, row.shown);
        if (row.keepLines) continue;
        EXPECT_EQ(ostrelle::printable(whole.c_str()), row.shown);
        std::string line = "> ";
        ostrelle::appendPrintable(line, whole.c_str());
        EXPECT_EQ(line, "> " + row.shown);
    }
    EXPECT_EQ(ostrelle::printable(nullptr), "");
}

TEST(Printable, EachLoneByteIsJudgedWhereverItStandsInALongText) {
    // Plain runs are looked at several bytes at a time: each byte value, at each place of
    // such a run and its rest, is shown as itself when it is plain ASCII, else as the mark.
    for (int value = 1; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        const bool plain = value >= 0x20 && value < 0x7F;
        for (size_t at = 0; at < 24; ++at) {
            std::string text(24, 'x');
            text[at] = byte;
            std::string shown = text;
            if (!plain) shown[at] = '?';
            ASSERT_EQ(ostrelle::printable(text.c_str()), shown) << "byte " << value << " at " << at;
        }
    }
}

}  // namespace
