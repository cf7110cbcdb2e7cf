#include "new_file.h"

#include "safe_name.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace files {

namespace {

// Enough numbered alternatives for any folder; beyond this something else is wrong.
constexpr unsigned kMaxNameAttempts = 10000;
// The usual limit where the file system does not say its own.
constexpr size_t kDefaultNameLimit = 255;

size_t nameLimit(int folderFd) {
    long limit = ::fpathconf(folderFd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t>(limit) : kDefaultNameLimit;
}

}  // namespace

std::optional<NewFile> createNewFile(int folderFd, const std::string& safeName, int flags, mode_t mode) {
    const size_t limit = nameLimit(folderFd);
    for (unsigned attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::string candidate = numberedFileName(safeName, attempt, limit);
        int fd = ::openat(folderFd, candidate.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) return NewFile{fd, std::move(candidate)};
        if (errno != EEXIST) return std::nullopt;
    }
    errno = EEXIST;
    return std::nullopt;
}

}  // namespace files
