// The client and $TMPDIR: a command that writes no file there neither makes nor looks into
// anything in it, and one that reads attachments leaves nothing behind.
#include "folder_use.h"
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

class ClientTemporaryFolder : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("reader");
        temporary_ = usePrivateTmpdir();
    }

    fs::path temporary_;
};

TEST_F(ClientTemporaryFolder, OnlyACommandThatWritesAFileUsesTmpdirAndLeavesNothingThere) {
    deliver("reader",
            "From: ann@example.org\nSubject: map\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=b\n\n"
            "--b\nContent-Type: text/plain\n\nsee the map\n"
            "--b\nContent-Type: application/octet-stream\nContent-Disposition: attachment; filename=map.bin\n\n"
            "mapdata\n--b--\n");
    // Saved files go here rather than into the temporary folder, where they would fail the
    // emptiness check.
    const fs::path saved = root() / "saved";
    fs::create_directory(saved);
    struct Row {
        std::vector<std::string> words;
        // True permits use of the temporary folder without demanding it; false forbids it.
        bool writesAFile;
    };
    const Row rows[] = {
        {{"list"}, false},
        {{"check"}, false},
        {{"read", "1"}, true},
        {{"save", "1", saved.string()}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.words));
        // Made anew for each row and before the client starts, so that it covers this command's
        // use alone.
        FolderUse use(temporary_);
        // Without a working watch, a false from used() would prove nothing.
        ASSERT_TRUE(use.watching());
        std::vector<std::string> arguments{"--user", "reader"};
        arguments.insert(arguments.end(), row.words.begin(), row.words.end());
        ProcessResult result = runProcess(client, arguments);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (!row.writesAFile) {
            EXPECT_FALSE(use.used());
        }
        // Comes after the check of used(), since this call looks into the folder itself.
        EXPECT_TRUE(fs::is_empty(temporary_));
    }
    // Shows that the save row really wrote its file, so the empty temporary folder is not due to a
    // command that did nothing.
    EXPECT_TRUE(fs::exists(saved / "map.bin"));
}

}  // namespace
