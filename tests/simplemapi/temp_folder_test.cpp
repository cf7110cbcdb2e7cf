// The sessions' private temporary folders: where they go, their modes, and what a reader
// killed with SIGKILL leaves behind.
#include "mapi_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace {

namespace fs = std::filesystem;

class TempFolders : public SimpleMapiTest {
protected:
    void SetUp() override {
        SimpleMapiTest::SetUp();
        temporary_ = root() / "tmp";
        fs::create_directories(temporary_);
        setenv("TMPDIR", temporary_.c_str(), 1);
        LHANDLE sender = logon("bob");
        Letter letter;
        letter.subject = "map";
        letter.recipients = {{MAPI_TO, nullptr, "alice"}};
        letter.files = {{writeFile("map.png", std::string(1000, 'm')), "map.png"}};
        ASSERT_EQ(letter.send(sender), SUCCESS_SUCCESS);
        logoff(sender);
    }
    void TearDown() override {
        unsetenv("TMPDIR");
        SimpleMapiTest::TearDown();
    }

    std::vector<fs::path> folders() const {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(temporary_)) found.push_back(entry.path());
        return found;
    }

    // A child process that reads alice's message with its attachment and is killed.
    fs::path folderOfAKilledReader(const char* login) {
        std::vector<fs::path> before = folders();
        pid_t child = ::fork();
        if (child == 0) {
            LHANDLE session = 0;
            char id[65] = "";
            MapiMessage* message = nullptr;
            if (MAPILogon(0, login, nullptr, 0, 0, &session) == SUCCESS_SUCCESS &&
                MAPIFindNext(session, 0, nullptr, nullptr, 0, 0, id) == SUCCESS_SUCCESS)
                MAPIReadMail(session, 0, id, MAPI_PEEK, 0, &message);
            ::kill(::getpid(), SIGKILL);
        }
        ::waitpid(child, nullptr, 0);
        for (const fs::path& folder : folders())
            if (std::find(before.begin(), before.end(), folder) == before.end()) return folder;
        ADD_FAILURE() << "the killed reader left no folder";
        return {};
    }

    static void age(const fs::path& folder, time_t seconds) {
        const struct timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    fs::path temporary_;
};

TEST_F(TempFolders, AttachmentsGoToAPrivateFolderInTmpdir) {
    MessagePtr message = readOnly(logon("alice"));
    ASSERT_TRUE(message);
    ASSERT_EQ(message->nFileCount, 1u);
    fs::path file = message->lpFiles[0].lpszPathName;
    EXPECT_EQ(file.parent_path().parent_path(), temporary_);
    struct stat status;
    ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(TempFolders, AKilledReadersFolderADayOldGoesWithTheAccountsNextSession) {
    struct Row {
        const char* row;
        const char* killedReader;
        time_t age;
        bool removed;
    };
    const Row rows[] = {
        {"the same account, two days old", "alice", 2 * 24 * 3600, true},
        {"the same account, an hour old", "alice", 3600, false},
        {"another account, two days old", "bob", 2 * 24 * 3600, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        fs::path left = folderOfAKilledReader(row.killedReader);
        ASSERT_FALSE(left.empty());
        age(left, row.age);
        logoff(logon("alice"));
        EXPECT_EQ(fs::exists(left), !row.removed);
        fs::remove_all(left);
    }
}

TEST_F(TempFolders, ALivingSessionsOldFolderStays) {
    MessagePtr message = readOnly(logon("alice"));
    ASSERT_TRUE(message);
    fs::path folder = fs::path(message->lpFiles[0].lpszPathName).parent_path();
    age(folder, 3 * 24 * 3600);
    logoff(logon("alice"));
    EXPECT_TRUE(fs::exists(message->lpFiles[0].lpszPathName));
}

}  // namespace
