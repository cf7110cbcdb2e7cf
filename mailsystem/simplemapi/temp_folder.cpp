#include "temp_folder.h"

#include "failure.h"
#include "new_file.h"
#include "safe_name.h"
#include "unique_fd.h"
#include "write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace simplemapi {

namespace {

constexpr std::string_view kFolderPrefix = "ostrelle-mapi-";
// Names the account a folder belongs to, so that a session removes only its own account's
// leftovers.
constexpr const char* kOwnerFile = ".owner";
// A folder left unlocked this long belongs to a process that was killed.
constexpr time_t kStaleAge = 24 * 60 * 60;

std::string temporaryRoot() {
    const char* named = std::getenv("TMPDIR");
    return named != nullptr && named[0] == '/' ? named : "/tmp";
}

bool writeOwner(int folderFd, const std::string& owner) {
    files::UniqueFd file(::openat(folderFd, kOwnerFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return file.get() >= 0 && files::writeAll(file.get(), owner.data(), owner.size());
}

// Empty also when the folder names no account: its session died while making it.
std::string readOwner(int folderFd) {
    files::UniqueFd file(::openat(folderFd, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return {};
    char buffer[4096];
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// What a folder must match to be a stale one of the account.
struct StaleTest {
    const std::string& owner;
    uid_t user;
    time_t now;
};

enum class Leftover { none, ofTheAccount, unnamed };

// A folder of ours a day old and locked by no living session: the account's own, or one
// that names no account, which no session would ever claim.
Leftover leftoverKind(int rootFd, const char* name, const StaleTest& test) {
    struct stat status;
    if (::fstatat(rootFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != test.user || test.now - status.st_mtime < kStaleAge)
        return Leftover::none;
    files::UniqueFd folder(::openat(rootFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return Leftover::none;
    std::string owner = readOwner(folder.get());
    if (owner.empty()) return Leftover::unnamed;
    return owner == test.owner ? Leftover::ofTheAccount : Leftover::none;
}

// A folder that names no account goes only when it holds nothing else: files are written
// into a folder only after its owner.
void removeUnnamed(int rootFd, const std::string& name) {
    files::UniqueFd folder(::openat(rootFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() >= 0) ::unlinkat(folder.get(), kOwnerFile, 0);
    ::unlinkat(rootFd, name.c_str(), AT_REMOVEDIR);
}

// Removes the folders that killed sessions of the account left in root, and those that
// sessions killed while making them left unnamed.
void removeStaleFolders(const std::string& root, const std::string& owner) {
    files::UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0) return;
    DIR* listing = ::fdopendir(::dup(rootFd.get()));
    if (listing == nullptr) return;
    std::vector<std::string> ofTheAccount;
    std::vector<std::string> unnamed;
    const StaleTest test{owner, ::geteuid(), std::time(nullptr)};
    while (const dirent* entry = ::readdir(listing)) {
        if (!std::string_view(entry->d_name).starts_with(kFolderPrefix)) continue;
        switch (leftoverKind(rootFd.get(), entry->d_name, test)) {
            case Leftover::ofTheAccount: ofTheAccount.emplace_back(entry->d_name); break;
            case Leftover::unnamed: unnamed.emplace_back(entry->d_name); break;
            case Leftover::none: break;
        }
    }
    ::closedir(listing);
    std::error_code ignored;
    for (const std::string& name : ofTheAccount) std::filesystem::remove_all(root + "/" + name, ignored);
    for (const std::string& name : unnamed) removeUnnamed(rootFd.get(), name);
}

}  // namespace

TempFolder::TempFolder(std::string owner) : owner_(std::move(owner)) {}

TempFolder::~TempFolder() {
    if (folderFd_.get() < 0) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

int TempFolder::folder() {
    if (folderFd_.get() >= 0) return folderFd_.get();
    const std::string root = temporaryRoot();
    removeStaleFolders(root, owner_);
    std::string pattern = root + "/" + std::string(kFolderPrefix) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) fail(MAPI_E_FAILURE);
    files::UniqueFd made(::open(name.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (made.get() < 0 || ::flock(made.get(), LOCK_EX | LOCK_NB) != 0 || !writeOwner(made.get(), owner_)) {
        std::error_code ignored;
        std::filesystem::remove_all(name.data(), ignored);
        fail(MAPI_E_FAILURE);
    }
    path_ = name.data();
    folderFd_ = std::move(made);
    return folderFd_.get();
}

AttachmentFile TempFolder::createFile(const std::optional<std::string>& name) {
    std::optional<files::NewFile> file = files::createNewFile(folder(), files::safeFileName(name), O_WRONLY, 0600);
    if (!file) fail(MAPI_E_ATTACHMENT_WRITE_FAILURE);
    return AttachmentFile{file->fd, path_ + "/" + file->name};
}

int TempFolder::createScratchFile() {
    const int folderFd = folder();
    int fd = ::openat(folderFd, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without nameless files: a named one, unlinked at once.
    std::optional<files::NewFile> file = files::createNewFile(folderFd, "scratch", O_RDWR, 0600);
    if (!file) fail(MAPI_E_FAILURE);
    ::unlinkat(folderFd, file->name.c_str(), 0);
    return file->fd;
}

}  // namespace simplemapi
