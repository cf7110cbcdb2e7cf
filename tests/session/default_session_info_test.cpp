/*
 * Runs a table of buffer sizes, null pointers and profiles through VIMGETDEFAULTSESSIONINFO and
 * compares the status and what the buffers hold afterwards. Each row sets up its own msmail.ini,
 * or none, and starts with buffers that read untouched, so a surviving text shows that nothing was
 * written there. Where the call succeeds, the path comes back empty and the name is the profile's
 * login, or empty without one.
 */
#include "postoffice_fixture.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using DefaultSessionInfo = PostOfficeTest;

TEST_F(DefaultSessionInfo, BuffersAreTestedThenTheProfileNameIsGiven) {
    struct Row {
        const char* row;
        const char* profile;  // null: no msmail.ini
        bool pathNull;
        uint16_t pathSize;
        bool nameNull;
        uint16_t nameSize;
        VimStatus expected;
        const char* path;     // what the path buffer holds afterwards
        const char* name;     // what the name buffer holds afterwards
    };
    const char* tenCharacters = "[Microsoft Mail]\nLogin=abcdefghij\n";
    // A login of ten characters needs 11 bytes with its terminator, so size 10 is too small and 11
    // succeeds. In the size 10 row the path is already emptied, whereas a size of 0 leaves both
    // buffers alone. Size 1 is enough for an empty text.
    const Row rows[] = {
        {"path buffer null", tenCharacters, true, 64, false, 64, VIM_BAD_PARAM, nullptr, "untouched"},
        {"name buffer null", tenCharacters, false, 64, true, 64, VIM_BAD_PARAM, "untouched", nullptr},
        {"path size 0", tenCharacters, false, 0, false, 64, VIM_BUF_TOO_SMALL, "untouched", "untouched"},
        {"name size 0", tenCharacters, false, 64, false, 0, VIM_BUF_TOO_SMALL, "untouched", "untouched"},
        {"name buffer one short", tenCharacters, false, 64, false, 10, VIM_BUF_TOO_SMALL, "", "untouched"},
        {"name buffer just large enough", tenCharacters, false, 1, false, 11, VIM_SUCCESS, "", "abcdefghij"},
        {"key missing", "[Microsoft Mail]\nOther=x\n", false, 64, false, 1, VIM_SUCCESS, "", ""},
        {"no profile", nullptr, false, 64, false, 64, VIM_SUCCESS, "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        // A file left by the row before would give the row without a profile a login.
        std::filesystem::remove(profileFolder() / "msmail.ini");
        if (row.profile != nullptr) writeProfile(row.profile);
        char path[64] = "untouched";
        char name[64] = "untouched";
        EXPECT_EQ(VIMGETDEFAULTSESSIONINFO(row.pathSize, row.pathNull ? nullptr : path, row.nameSize,
                                           row.nameNull ? nullptr : name),
                  row.expected);
        // Null marks the buffer that was not passed to the call, so there is nothing to compare.
        if (row.path != nullptr) {
            EXPECT_STREQ(path, row.path);
        }
        if (row.name != nullptr) {
            EXPECT_STREQ(name, row.name);
        }
    }
}

}  // namespace
