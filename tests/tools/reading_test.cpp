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

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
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
        fs::remove_all(maildir("reader") / "new");
        fs::remove_all(maildir("reader") / "cur");
        fs::create_directories(maildir("reader") / "new");
        fs::create_directories(maildir("reader") / "cur");
        const std::string text = "a" + row.bytes + "b";
        deliver("reader", "From: =?utf-8?b?" + base64("Eve" + row.bytes) + "?= <eve@example.org>\nSubject: =?utf-8?b?" +
                              base64(text) + "?=\nMIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n"
                              "Content-Transfer-Encoding: 8bit\n\ncaf\xc3\xa9 " + text + "\n");
        ProcessResult read = ostrelle({"read", "1"});
        ProcessResult list = ostrelle({"list"});
        EXPECT_EQ(read.exitCode, 0) << read.err;
        EXPECT_EQ(list.exitCode, 0) << list.err;
        EXPECT_NE(read.out.find("caf\xc3\xa9 a?b\n"), std::string::npos) << read.out;
        for (const ProcessResult* result : {&read, &list})
            EXPECT_EQ(result->out.find(row.bytes), std::string::npos) << result->out;
    }
}

TEST_F(ClientReading, SendStopsReadingStandardInputAtTheLimit) {
    ProcessResult result = runProcess(
        "sh", {"-c", "exec timeout 120 \"$0\" --user reader send --to reader --subject endless < /dev/zero", client});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "ostrelle: the body is too long: a message holds at most 65535 characters\n");
}

}  // namespace
