// Whether anything used a folder since the watch began: listed it, or made, removed or
// changed an entry in it (inotify events on the folder itself).
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

class FolderUse {
public:
    explicit FolderUse(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_ALL_EVENTS) >= 0;
    }
    ~FolderUse() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderUse(const FolderUse&) = delete;
    FolderUse& operator=(const FolderUse&) = delete;

    bool watching() const { return watching_; }
    // Whether an event came; the test's own looks into the folder count too.
    bool used() const {
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

private:
    int fd_;
    bool watching_ = false;
};
