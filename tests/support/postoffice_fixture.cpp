/*
 * Builds and takes down the surroundings of one test: a temporary folder, the environment
 * variables that name its parts, and a post office opened on it. Programs a test starts inherit
 * those variables, so they work on the same data as postOffice_. The helpers go through that
 * object or those folders and need SetUp to have run.
 */
#include "postoffice_fixture.h"

#include "mailhooks.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

std::string wholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void PostOfficeTest::SetUp() {
    std::filesystem::path pattern = std::filesystem::temp_directory_path() / "ostrelle-test-XXXXXX";
    std::string name = pattern.string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer. If
    // it fails, the assertion leaves SetUp with root_ empty, and TearDown then removes nothing.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    ASSERT_NE(mkdtemp(buffer.data()), nullptr) << "cannot make a temporary folder";
    root_ = buffer.data();
    postOfficeFolder_ = root_ / "postoffice";
    profileFolder_ = root_ / "profile";
    std::filesystem::create_directories(profileFolder_);
    setenv("OSTRELLE_POSTOFFICE", postOfficeFolder_.c_str(), 1);
    setenv("OSTRELLE_PROFILE_DIR", profileFolder_.c_str(), 1);
    setenv("TZ", "UTC", 1);
    // Makes the C library of this process take up the new TZ now.
    tzset();
    MailHookReset();
    postOffice_ = std::make_unique<postoffice::PostOffice>(postOfficeFolder_);
    postOffice_->init();
}

void PostOfficeTest::TearDown() {
    MailHookReset();
    if (tmpdirChanged_) {
        // An empty tmpdirBefore_ means the variable was not set at all, which differs from set to
        // an empty text.
        if (tmpdirBefore_) setenv("TMPDIR", tmpdirBefore_->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // The post office is closed before the folder it works in is removed.
    postOffice_.reset();
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
}

std::filesystem::path PostOfficeTest::usePrivateTmpdir() {
    std::filesystem::path folder = root_ / "tmp";
    std::filesystem::create_directories(folder);
    // Only the first call records the old value; a second would otherwise save the test's own
    // folder as the one to restore.
    if (!tmpdirChanged_)
        if (const char* before = std::getenv("TMPDIR")) tmpdirBefore_ = before;
    tmpdirChanged_ = true;
    setenv("TMPDIR", folder.c_str(), 1);
    return folder;
}

postoffice::Account PostOfficeTest::addUser(const std::string& login, const std::string& displayName,
                                            const std::optional<std::string>& password) {
    return postOffice_->addAccount(login, displayName, password);
}

std::string PostOfficeTest::deliver(const std::string& login, std::string_view rfc822) {
    return postOffice_->mailbox(login).deliver(rfc822);
}

void PostOfficeTest::writeProfile(const std::string& text) {
    std::ofstream profile(profileFolder_ / "msmail.ini", std::ios::binary | std::ios::trunc);
    profile << text;
    ASSERT_TRUE(profile.good()) << "cannot write msmail.ini";
}

std::filesystem::path PostOfficeTest::maildir(const std::string& login) {
    std::optional<postoffice::Account> account = postOffice_->accounts().find(login);
    if (!account) throw postoffice::Error(postoffice::ErrorKind::NotFound, "no account " + login);
    return postOffice_->maildir(*account);
}
