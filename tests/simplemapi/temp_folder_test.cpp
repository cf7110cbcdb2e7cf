// The sessions' private temporary folders: made only for a file, where they go, their
// modes, and what a reader killed with SIGKILL leaves behind.
#include "folder_use.h"
#include "mapi_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Every test starts with one message carrying an attachment in both alice's and bob's inbox, and
// with temporary_ as the folder that $TMPDIR names. The tests tell what a session did by which
// entries appear in or vanish from it.
class TempFolders : public SimpleMapiTest {
protected:
    void SetUp() override {
        SimpleMapiTest::SetUp();
        temporary_ = usePrivateTmpdir();
        LHANDLE sender = logon("bob");
        Letter letter;
        letter.subject = "map";
        // Both get the message, so folderOfAKilledReader can read as either account.
        letter.recipients = {{MAPI_TO, nullptr, "alice"}, {MAPI_TO, nullptr, "bob"}};
        letter.files = {{writeFile("map.png", std::string(1000, 'm')), "map.png"}};
        ASSERT_EQ(letter.send(sender), SUCCESS_SUCCESS);
        logoff(sender);
    }

    std::vector<fs::path> folders() const {
        std::vector<fs::path> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(temporary_)) found.push_back(entry.path());
        return found;
    }

    // A child process that reads alice's message with its attachment and is killed.
    fs::path folderOfAKilledReader(const char* login) {
        // The list taken before the fork is the only way to tell the new folder from older ones,
        // as its name is not known here.
        std::vector<fs::path> before = folders();
        pid_t child = ::fork();
        if (child == 0) {
            LHANDLE session = 0;
            char id[65] = "";
            MapiMessage* message = nullptr;
            // If a step fails, the later calls are skipped and the kill still follows, so the
            // child never returns into the test code. SIGKILL runs no destructors or exit
            // handlers, hence no cleanup.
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

    // What a session killed between making its folder and naming its account in it leaves
    // (as it is made: a folder of the right name holding nothing), here with a file in it
    // when holdingAFile.
    fs::path unnamedFolder(bool holdingAFile) {
        std::string name = (temporary_ / "ostrelle-mapi-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so afterwards name is the real
        // path. A failure gives an empty path, which the caller must check.
        if (::mkdtemp(name.data()) == nullptr) return {};
        if (holdingAFile) std::ofstream(fs::path(name) / "notes.txt") << "kept";
        return name;
    }

    static void age(const fs::path& folder, time_t seconds) {
        // Access and modification time are both moved back, from the present clock.
        const struct timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    fs::path temporary_;
};

TEST_F(TempFolders, OnlyAnAttachmentFileMakesTheFolderAndLogoffRemovesIt) {
    FolderUse use(temporary_);
    // Needed because used() also answers false when its read fails, so a watch that never began
    // would look like an unused folder.
    ASSERT_TRUE(use.watching());
    LHANDLE session = logon("alice");
    std::vector<std::string> ids = inbox(session);
    ASSERT_EQ(ids.size(), 1u);
    read(session, ids[0], MAPI_PEEK | MAPI_ENVELOPE_ONLY);
    read(session, ids[0], MAPI_PEEK | MAPI_SUPPRESS_ATTACH);
    EXPECT_FALSE(use.used()) << "$TMPDIR made into or looked at before a file was needed";

    MessagePtr message = read(session, ids[0]);
    ASSERT_TRUE(message);
    ASSERT_EQ(message->nFileCount, 1u);
    fs::path file = message->lpFiles[0].lpszPathName;
    EXPECT_EQ(file.parent_path().parent_path(), temporary_);
    struct stat status;
    ASSERT_EQ(::stat(file.parent_path().c_str(), &status), 0);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type, so an
    // extra special bit fails the check too.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    logoff(session);
    EXPECT_TRUE(folders().empty());
}

TEST_F(TempFolders, AFolderThatCannotBeMadeFailsTheReadThatNeedsItNotTheLogon) {
    const fs::path missing = temporary_ / "missing";
    // Set after SetUp has sent the letter, so only alice's session meets the missing folder.
    setenv("TMPDIR", missing.c_str(), 1);
    LHANDLE session = logon("alice");
    std::vector<std::string> ids = inbox(session);
    ASSERT_EQ(ids.size(), 1u);
    MapiMessage* message = nullptr;
    EXPECT_EQ(MAPIReadMail(session, 0, ids[0].c_str(), MAPI_PEEK, 0, &message), MAPI_E_FAILURE);
    EXPECT_EQ(message, nullptr);
    // The same session then reads with success, so a failed attempt must not be remembered.
    fs::create_directory(missing);
    EXPECT_TRUE(read(session, ids[0])) << "made once it can be";
    logoff(session);
    EXPECT_TRUE(fs::is_empty(missing));
}

TEST_F(TempFolders, AKilledReadersFolderADayOldGoesWhenTheAccountsNextSessionMakesItsOwn) {
    struct Row {
        const char* row;
        // Called inside the loop rather than while the table is built, so each folder exists only
        // during its own row.
        std::function<fs::path()> leave;
        time_t age;
        bool removed;
    };
    // That is 172800 seconds; the row that must be kept for its age alone uses 3600.
    const time_t twoDays = 2 * 24 * 3600;
    const Row rows[] = {
        {"the same account, two days old", [&] { return folderOfAKilledReader("alice"); }, twoDays, true},
        {"the same account, an hour old", [&] { return folderOfAKilledReader("alice"); }, 3600, false},
        {"another account, two days old", [&] { return folderOfAKilledReader("bob"); }, twoDays, false},
        {"killed before naming its account, two days old", [&] { return unnamedFolder(false); }, twoDays, true},
        {"naming no account but holding a file", [&] { return unnamedFolder(true); }, twoDays, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        fs::path left = row.leave();
        ASSERT_FALSE(left.empty());
        // Must follow leave(), since making a file in the folder sets its modification time to
        // now.
        age(left, row.age);
        LHANDLE next = logon("alice");
        EXPECT_TRUE(fs::exists(left)) << "a logon looks at no folder";
        readOnly(next);  // makes the session's own folder
        EXPECT_EQ(fs::exists(left), !row.removed);
        logoff(next);
        // Clears the rows whose folder stays; for one already removed it does nothing.
        fs::remove_all(left);
    }
}

TEST_F(TempFolders, ALivingSessionsOldFolderStays) {
    // The session is not logged off, so it still lives when the second one makes its folder.
    MessagePtr message = readOnly(logon("alice"));
    ASSERT_TRUE(message);
    fs::path folder = fs::path(message->lpFiles[0].lpszPathName).parent_path();
    // Older than the two days that cost a killed reader its folder, so age alone must not decide.
    age(folder, 3 * 24 * 3600);
    LHANDLE second = logon("alice");
    readOnly(second);
    logoff(second);
    EXPECT_TRUE(fs::exists(message->lpFiles[0].lpszPathName));
}

}  // namespace
