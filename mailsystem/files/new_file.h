// Files made anew in an open folder: never an existing file, never through a symbolic link,
// never a name checked first and opened afterwards.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace files {

struct NewFile {
    int fd;            // open for writing (and reading with O_RDWR in flags); the caller closes it
    std::string name;  // the name it got in the folder
};

// Creates safeName (see safe_name.h) in the folder open as folderFd with
// O_CREAT|O_EXCL|O_NOFOLLOW and the given access flags and mode; when the name is taken, the
// next numbered name that fits the folder's file system. Null with errno set when no file
// can be made.
std::optional<NewFile> createNewFile(int folderFd, const std::string& safeName, int flags, mode_t mode);

}  // namespace files
