#include "temp_folder.h"

#include "failure.h"
#include "safe_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace simplemapi {

namespace {

// The libraries read nothing from the environment but their two settings, so the system's
// temporary folder is taken as it stands.
constexpr const char* kFolderTemplate = "/tmp/ostrelle-mapi-XXXXXX";
// Enough numbered alternatives for any message; beyond this something else is wrong.
constexpr unsigned kMaxNameAttempts = 10000;

}  // namespace

TempFolder::TempFolder() {
    std::vector<char> name(kFolderTemplate, kFolderTemplate + std::char_traits<char>::length(kFolderTemplate) + 1);
    if (::mkdtemp(name.data()) == nullptr) fail(MAPI_E_FAILURE);
    path_ = name.data();
    folderFd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (folderFd_ < 0) {
        ::rmdir(path_.c_str());
        fail(MAPI_E_FAILURE);
    }
}

TempFolder::~TempFolder() {
    ::close(folderFd_);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

AttachmentFile TempFolder::createFile(const std::optional<std::string>& name) {
    const std::string safe = safeFileName(name);
    for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string candidate = attempt == 0 ? safe : numberedFileName(safe, attempt);
        int fd = ::openat(folderFd_, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return AttachmentFile{fd, path_ + "/" + candidate};
        if (errno != EEXIST) break;
    }
    fail(MAPI_E_ATTACHMENT_WRITE_FAILURE);
}

int TempFolder::createScratchFile() {
    int fd = ::openat(folderFd_, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // File systems without nameless files: a named one, unlinked at once.
    for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string name = ".scratch-" + std::to_string(attempt);
        fd = ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::unlinkat(folderFd_, name.c_str(), 0);
            return fd;
        }
        if (errno != EEXIST) break;
    }
    fail(MAPI_E_FAILURE);
}

}  // namespace simplemapi
