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

std::string readOwner(int folderFd) {
    files::UniqueFd file(::openat(folderFd, kOwnerFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return {};
    char buffer[4096];
    ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// A folder of ours, of the same account, a day old and locked by no living session.
bool isStale(int rootFd, const char* name, const std::string& owner, time_t now) {
    struct stat status;
    if (::fstatat(rootFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || now - status.st_mtime < kStaleAge)
        return false;
    files::UniqueFd folder(::openat(rootFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0 || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) return false;
    return readOwner(folder.get()) == owner;
}

// Removes the folders that killed sessions of the account left in root.
void removeStaleFolders(const std::string& root, const std::string& owner) {
    files::UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0) return;
    DIR* listing = ::fdopendir(::dup(rootFd.get()));
    if (listing == nullptr) return;
    std::vector<std::string> stale;
    const time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        std::string_view name = entry->d_name;
        if (name.starts_with(kFolderPrefix) && isStale(rootFd.get(), entry->d_name, owner, now))
            stale.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    std::error_code ignored;
    for (const std::string& name : stale) std::filesystem::remove_all(root + "/" + name, ignored);
}

}  // namespace

TempFolder::TempFolder(const std::string& owner) {
    const std::string root = temporaryRoot();
    removeStaleFolders(root, owner);
    std::string pattern = root + "/" + std::string(kFolderPrefix) + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) fail(MAPI_E_FAILURE);
    path_ = name.data();
    folderFd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folderFd_ < 0 || ::flock(folderFd_, LOCK_EX | LOCK_NB) != 0 || !writeOwner(folderFd_, owner)) {
        if (folderFd_ >= 0) ::close(folderFd_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        fail(MAPI_E_FAILURE);
    }
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    ::close(folderFd_);
}

AttachmentFile TempFolder::createFile(const std::optional<std::string>& name) {
    std::optional<files::NewFile> file = files::createNewFile(folderFd_, files::safeFileName(name), O_WRONLY, 0600);
    if (!file) fail(MAPI_E_ATTACHMENT_WRITE_FAILURE);
    return AttachmentFile{file->fd, path_ + "/" + file->name};
}

int TempFolder::createScratchFile() {
    int fd = ::openat(folderFd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without nameless files: a named one, unlinked at once.
    std::optional<files::NewFile> file = files::createNewFile(folderFd_, "scratch", O_RDWR, 0600);
    if (!file) fail(MAPI_E_FAILURE);
    ::unlinkat(folderFd_, file->name.c_str(), 0);
    return file->fd;
}

}  // namespace simplemapi
