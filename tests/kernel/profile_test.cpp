/*
 * Checks KernelReadProfileString on INI files written for each test in a fresh temporary folder.
 * The fixture points the environment at that folder, write() puts files there, and read() makes
 * the call and checks the returned length on the way. A value that isn't found shows as
 * "fallback", the default that read() passes unless told otherwise. The tests go from parsing and
 * cutting to which file names, folders and kinds of file are accepted.
 */
#include "kernel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A private folder for each case, named by OSTRELLE_PROFILE_DIR, with the other two
// places the reader might look pointed inside it too.
class Profile : public testing::Test {
protected:
    // All three variables are set anew for each test, so the ones a test removes don't affect the
    // next.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ostrelle-profile-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp replaces the X characters in the string itself, so the pattern holds the real
        // folder name only from here on.
        root = pattern;
        folder = root / "profile";
        fs::create_directories(folder);
        setenv("OSTRELLE_PROFILE_DIR", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "xdg").c_str(), 1);
        setenv("HOME", (root / "home").c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root); }

    static void write(const fs::path& path, const std::string& content) {
        // Makes the missing parent folders, so tests can write straight into "sub" or
        // "xdg/ostrelle".
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    static std::string read(const char* section, const char* key, const char* fileName = "msmail.ini",
                            uint32_t size = 64, const char* defaultValue = "fallback") {
        // One byte more than the call is told of, all marked. If the terminator were missing, the
        // text would run on into the marks and its length would differ from the returned count.
        std::string buffer(size + 1, '#');
        uint32_t written = KernelReadProfileString(section, key, defaultValue, buffer.data(), size, fileName);
        std::string value = size == 0 ? std::string() : std::string(buffer.c_str());
        EXPECT_EQ(written, value.size());
        return value;
    }

    fs::path root;
    fs::path folder;
};

TEST_F(Profile, FindsValuesIgnoringCaseAndTrimmingBlanks) {
    // The text opens with a UTF-8 byte order mark, ends its lines with CR LF, has blanks around
    // and inside a section's brackets, and lacks a line end after the last key.
    write(folder / "msmail.ini",
          "\xEF\xBB\xBF; mail client settings\r\n"
          "[Other]\r\n"
          "Login=other\r\n"
          "  [ Microsoft Mail ]  \r\n"
          "  Login =   alice   \r\n"
          "Empty=\r\n"
          "Spaces=a b  c\r\n"
          "Equals=x=y\r\n"
          "NoEqualsLine\r\n"
          "[Later]\r\n"
          "Tail=end");
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    // A value starts after the first "=", so Equals gives "x=y". A key counts only within its own
    // section, which is why Tail falls back under Microsoft Mail. A line without "=" isn't a key,
    // whereas "Empty=" is one with an empty value.
    const Case cases[] = {
        {"Microsoft Mail", "Login", "alice"},
        {"MICROSOFT MAIL", "login", "alice"},
        {"Other", "LOGIN", "other"},
        {"Microsoft Mail", "Empty", ""},
        {"Microsoft Mail", "Spaces", "a b  c"},
        {"Microsoft Mail", "Equals", "x=y"},
        {"Later", "Tail", "end"},
        {"Microsoft Mail", "Tail", "fallback"},
        {"Microsoft Mail", "NoEqualsLine", "fallback"},
        {"Missing", "Login", "fallback"},
        {"Microsoft Mail", "Missing", "fallback"},
        {"Microsoft Mail", "; mail client settings", "fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(read(c.section, c.key), c.expected);
    }
}

TEST_F(Profile, CutsToTheBufferAndAlwaysTerminates) {
    write(folder / "msmail.ini", "[Microsoft Mail]\nLogin=alice\n");
    struct Case {
        uint32_t size;
        const char* defaultValue;
        const char* key;
        std::string expected;
    };
    // The size includes the terminator: 6 holds all of "alice", 5 only "alic". The default is cut
    // the same way, to "fal" at 4, and a null default reads as an empty text.
    const Case cases[] = {
        {6, "fallback", "Login", "alice"},
        {5, "fallback", "Login", "alic"},
        {1, "fallback", "Login", ""},
        {4, "fallback", "Missing", "fal"},
        {8, nullptr, "Missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " size " + std::to_string(c.size));
        EXPECT_EQ(read("Microsoft Mail", c.key, "msmail.ini", c.size, c.defaultValue), c.expected);
    }
    // A single char is enough here, because a call with size 0 must not write even a terminator.
    char untouched = '#';
    EXPECT_EQ(KernelReadProfileString("Microsoft Mail", "Login", "x", &untouched, 0, "msmail.ini"), 0u);
    EXPECT_EQ(untouched, '#');
    EXPECT_EQ(KernelReadProfileString("Microsoft Mail", "Login", "x", nullptr, 16, "msmail.ini"), 0u);
}

TEST_F(Profile, MissingFileOrArgumentsGiveTheDefault) {
    // This read comes before the file exists; the later ones have a good file and fail on one
    // argument each.
    EXPECT_EQ(read("Microsoft Mail", "Login"), "fallback");
    write(folder / "msmail.ini", "[Microsoft Mail]\nLogin=alice\n");
    EXPECT_EQ(read(nullptr, "Login"), "fallback");
    EXPECT_EQ(read("Microsoft Mail", nullptr), "fallback");
    EXPECT_EQ(read("Microsoft Mail", "Login", nullptr), "fallback");
    EXPECT_EQ(read("Microsoft Mail", "Login", "other.ini"), "fallback");
}

// "../msmail.ini", "sub/msmail.ini" and the absolute path lead to files that exist and hold a
// Login, so the fallback shows that the name was refused and not that nothing was there.
TEST_F(Profile, OnlyBareFileNamesAreRead) {
    write(root / "msmail.ini", "[Microsoft Mail]\nLogin=outside\n");
    write(folder / "sub" / "msmail.ini", "[Microsoft Mail]\nLogin=below\n");
    const std::string absolute = (root / "msmail.ini").string();
    for (const char* name : {"../msmail.ini", "sub/msmail.ini", "sub\\msmail.ini", absolute.c_str(), "..", ".", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read("Microsoft Mail", "Login", name), "fallback");
    }
}

// All three files exist from the start, so each answer shows which folder comes first: the profile
// folder, then ostrelle under XDG_CONFIG_HOME, then .config/ostrelle under HOME.
TEST_F(Profile, FolderComesFromTheEnvironmentInOrder) {
    write(folder / "msmail.ini", "[Microsoft Mail]\nLogin=profile\n");
    write(root / "xdg" / "ostrelle" / "msmail.ini", "[Microsoft Mail]\nLogin=xdg\n");
    write(root / "home" / ".config" / "ostrelle" / "msmail.ini", "[Microsoft Mail]\nLogin=home\n");
    EXPECT_EQ(read("Microsoft Mail", "Login"), "profile");
    unsetenv("OSTRELLE_PROFILE_DIR");
    EXPECT_EQ(read("Microsoft Mail", "Login"), "xdg");
    // An empty XDG_CONFIG_HOME counts as unset, so the search moves on to HOME.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(read("Microsoft Mail", "Login"), "home");
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(read("Microsoft Mail", "Login"), "fallback");
}

}  // namespace

namespace {

// What stands in the profile's place: only a regular file of at most 1 MiB is read, and
// nothing waits for a writer or reads without end.
TEST_F(Profile, OnlyASmallRegularFileIsRead) {
    const std::string login = "[Microsoft Mail]\nLogin=alice\n";
    // A comment line of exactly 1024 bytes, which adds size without adding keys.
    const std::string filler = std::string(1023, ';') + "\n";
    struct Row {
        const char* row;
        std::function<void(const fs::path&)> make;
        const char* expected;
    };
    const Row rows[] = {
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "fallback"},
        {"a link to /dev/zero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, "fallback"},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }, "fallback"},
        {"a file over 1 MiB", [&](const fs::path& path) {
             // The key comes first, so a reader that merely stopped at the limit would still find
             // alice; the fallback shows that the whole file is refused. The text starts at 29
             // bytes and ends at 1048605, 29 over the limit.
             std::string text = login;
             while (text.size() <= (1u << 20)) text += filler;
             write(path, text);
         }, "fallback"},
        {"a file of 1 MiB with the key last", [&](const fs::path& path) {
             // The 12 is the length of the Login line added at the end. The file comes to 1047581
             // bytes, 995 under the limit, so the key is found only if the file is read to its
             // end.
             std::string text = "[Microsoft Mail]\n";
             while (text.size() + filler.size() + 12 <= (1u << 20)) text += filler;
             write(path, text + "Login=alice\n");
         }, "alice"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        fs::path path = folder / "msmail.ini";
        // Clears what the last row made. remove_all removes a link itself and not its target, so
        // /dev/zero is left alone.
        fs::remove_all(path);
        row.make(path);
        EXPECT_EQ(read("Microsoft Mail", "Login"), row.expected);
    }
}

}  // namespace
