// The client and a hostile sender: what reaches the terminal; a body without end on
// standard input.
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

// Encodes three bytes as four digits, highest six bits first. "a" makes the group 0x610000, which
// gives 'Y' (24) and 'Q' (16) and then two fillers: "YQ==". Empty input gives an empty string.
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // Through unsigned char, since a plain char may be signed: 0xC3 would then widen to a
        // negative number and set bits outside its place in the group.
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        // A group has at least one byte, which reaches into two digits, so k < 2 needs no further
        // test; that also covers i + k - 1 wrapping round when both are 0. Digit 2 needs byte i +
        // 1, digit 3 byte i + 2.
        for (size_t k = 0; k < 4; ++k)
            out += i + k - 1 < bytes.size() || k < 2 ? digits[(group >> (18 - 6 * k)) & 0x3F] : '=';
    }
    return out;
}

class ClientReading : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("reader");
    }
    ProcessResult ostrelle(const std::vector<std::string>& words) {
        std::vector<std::string> arguments{"--user", "reader"};
        arguments.insert(arguments.end(), words.begin(), words.end());
        return runProcess(client, arguments);
    }
    // Leaves both folders there but empty, so the next message delivered is number 1 and the only
    // one listed. The rows of a test share one mailbox, so this comes before each delivery.
    void emptyInbox() {
        for (const char* folder : {"new", "cur"}) {
            fs::remove_all(maildir("reader") / folder);
            fs::create_directories(maildir("reader") / folder);
        }
    }
};

TEST_F(ClientReading, NoControlOrDirectionCharacterReachesTheTerminal) {
    struct Row {
        const char* row;
        std::string bytes;
    };
    const Row rows[] = {
        {"escape (C0)", "\x1b"},
        {"CSI as UTF-8 (C1 U+009B)", "\xc2\x9b"},
        {"next line (C1 U+0085)", "\xc2\x85"},
        {"the one-byte CSI", "\x9b"},
        {"right-to-left override U+202E", "\xe2\x80\xae"},
        {"left-to-right isolate U+2066", "\xe2\x81\xa6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        emptyInbox();
        const std::string text = "a" + row.bytes + "b";
        deliver("reader", "From: =?utf-8?b?" + base64("Eve" + row.bytes) + "?= <eve@example.org>\nSubject: =?utf-8?b?" +
                              base64(text) + "?=\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                              "Content-Transfer-Encoding: 8bit\n\ncaf\xc3\xa9 " + text + "\n");
        ProcessResult read = ostrelle({"read", "1"});
        ProcessResult list = ostrelle({"list"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_NE(read.out.find("caf\xc3\xa9 a?b\n"), std::string::npos) << read.out;
        // The search is for raw bytes, so in the one-byte row a 0x9B inside a legitimate character
        // would count too; the \xc3\xa9 of the body has none.
        for (const ProcessResult* result : {&read, &list})
            EXPECT_EQ(result->out.find(row.bytes), std::string::npos) << result->out;
    }
}

// Each listed line to the byte: the sender column is 30 bytes wide (wider senders push the
// subject on), control and direction characters become '?', and a subject cut to 255 bytes
// within a character ends in a single '?'.
TEST_F(ClientReading, ListShowsSendersAndSubjectsToTheByte) {
    struct Row {
        const char* row;
        std::string from;     // the From header line, or empty for none
        std::string subject;  // sent as one UTF-8 encoded word
        std::string shown;    // the line after its number, unread mark and date
    };
    // 254 bytes and a two-byte character make 256, so the cut to 255 leaves a lone \xc3 for the
    // filter to mark.
    const std::string x254(254, 'x');
    const Row rows[] = {
        {"name and address", "From: Ann <ann@example.org>", "hello", "Ann <ann@example.org>           hello"},
        {"address alone", "From: ann@example.org", "hi", "ann@example.org                 hi"},
        {"name that is the address", "From: \"ann@example.org\" <ann@example.org>", "s",
         "ann@example.org                 s"},
        {"no sender", "", "s", "(no sender)                     s"},
        {"column counted in bytes", "From: =?utf-8?b?" + base64("Zo\xc3\xab") + "?= <z@example.org>", "s",
         "Zo\xc3\xab <z@example.org>            s"},
        {"sender wider than the column", "From: Bartholomew Featherstonehaugh <bart@example.org>", "s",
         "Bartholomew Featherstonehaugh <bart@example.org>  s"},
        {"override in the sender", "From: =?utf-8?b?" + base64("E\xe2\x80\xaeve") + "?= <eve@example.org>", "s",
         "E?ve <eve@example.org>          s"},
        {"escape and tab", "From: Ann <ann@example.org>", "a\x1b[2Jb\tc", "Ann <ann@example.org>           a?[2Jb?c"},
        {"UTF-8 kept", "From: Ann <ann@example.org>", "R\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa7",
         "Ann <ann@example.org>           R\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa7"},
        {"cut within a character", "From: Ann <ann@example.org>", x254 + "\xc3\xa9",
         "Ann <ann@example.org>           " + x254 + "?"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        emptyInbox();
        // An empty from adds no line at all: a bare line break at the top would end the headers
        // before the subject.
        deliver("reader", (row.from.empty() ? "" : row.from + "\n") + "Subject: =?utf-8?b?" + base64(row.subject) +
                              "?=\n\nbody\n");
        ProcessResult list = ostrelle({"list"});
        ASSERT_EQ(list.exitCode, 0) << list.err;
        // "   1 N YYYY/MM/DD HH:MM  " before the sender.
        ASSERT_GT(list.out.size(), 25u) << list.out;
        EXPECT_EQ(list.out.substr(0, 7), "   1 N ");
        // Comparing up to the end of the output also fails when a second message is listed. Bytes
        // 7 to 24, with the date and time, go unchecked.
        EXPECT_EQ(list.out.substr(25), row.shown + "\n");
    }
}

TEST_F(ClientReading, SendStopsReadingStandardInputAtTheLimit) {
    // Passing the client as $0 keeps its path out of the script's quoting. /dev/zero has no end,
    // so a client that kept reading would be stopped by timeout after 120 seconds with status 124,
    // which fails the check for 1 instead of hanging the test.
    ProcessResult result = runProcess(
        "sh", {"-c", "exec timeout 120 \"$0\" --user reader send --to reader --subject endless < /dev/zero", client});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "ostrelle: the body is too long: a message holds at most 65535 characters\n");
}

}  // namespace
