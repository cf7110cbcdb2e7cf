// A post office belongs to the user who runs the tools: its files are opened without
// following links, a folder of another user is refused, and init never takes a folder
// that holds other files.
#include "postoffice_fixture.h"
#include "process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

const std::string tool = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle-po";
const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";
// Any user but the one running the tests.
constexpr uid_t otherUser = 65534;

// lstat reads the path itself, so a link would show its own mode and not that of its target. The
// mask 07777 keeps the set-id and sticky bits beside the nine permission bits, which the 01777
// folder further down needs. The struct starts zeroed, so a path that cannot be read gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class Ownership : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice");
        deliver("alice", "From: bob@example.org\nSubject: hello\n\nhi\n");
        // The planted cache link points at this file. It starts empty and with mode 0644, so a
        // write or a mode change made through the link shows in the checks after each row.
        victim_ = root() / "victim";
        std::ofstream(victim_) << "";
        ::chmod(victim_.c_str(), 0644);
    }
    fs::path victim_;
};

TEST_F(Ownership, TheStoreIsOpenedOnlyInItsOwnersFoldersAndNeverThroughALink) {
    const fs::path database = postOfficeFolder() / "postoffice.db";
    struct Row {
        const char* row;
        bool needsRoot;
        std::function<void()> plant;
        std::vector<std::string> command;
        int exitCode;
        const char* saying;
    };
    // Each row plants one change, runs one command and states its outcome. With the cache link the
    // client still succeeds and the target must merely stay untouched. The postoffice.db link
    // leads to the real, valid database, so the refusal comes from the link and not from the
    // content behind it. The folder and its mail folder are given away in separate rows, because
    // each has an owner of its own to check.
    const Row rows[] = {
        {"the envelope cache a link to another file", false,
         [&] { fs::create_symlink(victim_, maildir("alice") / "ostrelle-envelopes.db"); },
         {client, "--user", "alice", "list"}, 0, ""},
        {"postoffice.db a link", false,
         [&] {
             fs::rename(database, root() / "moved.db");
             fs::create_symlink(root() / "moved.db", database);
         },
         {tool, "user", "list"}, 1, "is not a database file"},
        {"the folder of another user", true,
         [&] { ASSERT_EQ(::chown(postOfficeFolder().c_str(), otherUser, otherUser), 0); },
         {tool, "user", "list"}, 1, "belongs to another user"},
        {"the mail folder of another user", true,
         [&] { ASSERT_EQ(::chown((postOfficeFolder() / "mail").c_str(), otherUser, otherUser), 0); },
         {tool, "user", "list"}, 1, "belongs to another user"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        // Giving a folder to another user takes root. The skip comes before plant, so there is
        // nothing to undo for a skipped row.
        if (row.needsRoot && ::geteuid() != 0) {
            std::printf("skipped \"%s\": needs root to give a folder to another user\n", row.row);
            continue;
        }
        row.plant();
        std::vector<std::string> arguments(row.command.begin() + 1, row.command.end());
        ProcessResult result = runProcess(row.command.front(), arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_NE(result.err.find(row.saying), std::string::npos) << result.err;
        EXPECT_EQ(wholeFile(victim_), "");
        EXPECT_EQ(modeOf(victim_), 0644u);
        ::chown(postOfficeFolder().c_str(), ::geteuid(), ::getegid());
        ::chown((postOfficeFolder() / "mail").c_str(), ::geteuid(), ::getegid());
        // The rows share one post office, so the real database goes back to its place before the
        // next row. is_symlink and remove both act on the link itself, which leaves moved.db there
        // to be renamed.
        if (fs::is_symlink(database)) {
            fs::remove(database);
            fs::rename(root() / "moved.db", database);
        }
    }
}

TEST_F(Ownership, InitMakesANewFolderOrTakesAnEmptyOneAndNeverChangesAFullOne) {
    struct Row {
        const char* row;
        bool needsRoot;
        std::function<void(const fs::path&)> make;
        int exitCode;
        const char* saying;
        mode_t modeAfter;
    };
    // A success ends in mode 0700 even where the empty folder began as 0755, so init tightens a
    // folder it takes. A refusal leaves the mode as it was: 01777 keeps its sticky bit and 0755
    // stays 0755.
    const Row rows[] = {
        {"a new folder", false, [](const fs::path&) {}, 0, "created", 0700},
        {"an empty folder", false, [](const fs::path& f) { fs::create_directory(f); ::chmod(f.c_str(), 0755); }, 0,
         "created", 0700},
        {"a folder holding a file", false,
         [](const fs::path& f) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 01777);
             std::ofstream(f / "someone's file") << "x";
         },
         1, "is not empty", 01777},
        {"an empty folder of another user", true,
         [](const fs::path& f) {
             fs::create_directory(f);
             ::chmod(f.c_str(), 0755);
             ASSERT_EQ(::chown(f.c_str(), otherUser, otherUser), 0);
         },
         1, "belongs to another user", 0755},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        if (row.needsRoot && ::geteuid() != 0) {
            std::printf("skipped \"%s\": needs root to give a folder to another user\n", row.row);
            continue;
        }
        // Each row that runs gets its own path, office-1, office-2 and so on, so no row finds what
        // an earlier one made.
        fs::path folder = root() / ("office-" + std::to_string(++index));
        row.make(folder);
        ProcessResult result = runProcess(tool, {"--postoffice", folder.string(), "init"});
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_NE((result.out + result.err).find(row.saying), std::string::npos) << result.out << result.err;
        EXPECT_EQ(modeOf(folder), row.modeAfter);
    }
}

}  // namespace
