// A post office on a full file system (a small tmpfs, where the test may mount one): users
// still log on, read and delete; what needs space fails and says the disk is full.
#include "postoffice_fixture.h"
#include "process.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The rows run the built programs, so each opens the post office afresh on the full disk, without
// help from anything a longer process already has open.
const std::string tool = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle-po";
const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

// Writes zeros until the file system has no room left.
void fill(const fs::path& file) {
    // O_CLOEXEC keeps the descriptor out of the programs started by the tests.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> zeros(4096, 0);
    while (::write(fd, zeros.data(), zeros.size()) > 0) {
    }
    // A failed write of 4096 bytes may still leave a smaller gap, so the pieces are halved from
    // 2048 down to a single byte.
    for (size_t size = 2048; size > 0; size /= 2)
        while (::write(fd, zeros.data(), size) > 0) {
        }
    ::close(fd);
}

class FullDisk : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        disk_ = root() / "disk";
        fs::create_directories(disk_);
        // Mounting needs rights that many test runs lack, so this skips and does not fail.
        // TearDown() runs even then, and mounted_ is still false.
        if (::mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=2m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << ")";
        mounted_ = true;
        // The programs started below inherit the variable and so work in the post office on the
        // small disk.
        setenv("OSTRELLE_POSTOFFICE", (disk_ / "po").c_str(), 1);
        ASSERT_EQ(runProcess(tool, {"init"}).exitCode, 0);
        ASSERT_EQ(runProcess(tool, {"user", "add", "alice"}).exitCode, 0);
        for (const char* subject : {"first", "second"})
            ASSERT_EQ(runProcess(tool, {"deliver", "alice"}, std::string("Subject: ") + subject + "\n\nhi\n").exitCode, 0);
        // The disk is filled last, as setting up the post office and delivering the two messages
        // need space.
        fill(disk_ / "filler");
    }
    void TearDown() override {
        // MNT_DETACH takes the disk out of the tree at once even if something on it is still open.
        // It goes before the base class cleans up, while the fixture's folder is still there.
        if (mounted_) ::umount2(disk_.c_str(), MNT_DETACH);
        setenv("OSTRELLE_POSTOFFICE", postOfficeFolder().c_str(), 1);
        PostOfficeTest::TearDown();
    }
    fs::path disk_;
    bool mounted_ = false;
};

TEST_F(FullDisk, LogonReadingAndDeletingNeedNoSpaceAndWritingSaysSo) {
    struct Row {
        const char* row;
        std::string program;
        std::vector<std::string> arguments;
        std::string input;
        bool succeeds;
        const char* saying;  // in the output, or in the error when it fails
    };
    // The rows run in order on one post office. The delete comes last because the list row looks
    // for the first message and "read 2" counts on both being there.
    const Row rows[] = {
        {"list", client, {"--user", "alice", "list"}, "", true, "first"},
        {"read", client, {"--user", "alice", "read", "2"}, "", true, "Subject: second"},
        {"the accounts", tool, {"user", "list"}, "", true, "alice"},
        {"a delivery", tool, {"deliver", "alice"}, "Subject: third\n\n" + std::string(100000, 'x') + "\n", false,
         "disk full"},
        {"delete", client, {"--user", "alice", "delete", "1"}, "", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        ProcessResult result = runProcess(row.program, row.arguments, row.input);
        EXPECT_EQ(result.exitCode == 0, row.succeeds) << result.err;
        // A program that succeeds is judged by its standard output, one that fails by its standard
        // error.
        const std::string& said = row.succeeds ? result.out : result.err;
        EXPECT_NE(said.find(row.saying), std::string::npos) << said << result.err;
    }
    // The exit code alone would not prove the deletion, so a new process lists what is left.
    ProcessResult left = runProcess(client, {"--user", "alice", "list"});
    EXPECT_EQ(left.out.find("first"), std::string::npos) << left.out;
    EXPECT_NE(left.out.find("second"), std::string::npos) << left.out;
}

}  // namespace
