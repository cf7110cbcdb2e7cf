#include "folder_watch.h"

#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace postoffice {

namespace {

// Entries made, removed or renamed, and files written in place (a write or truncation), so
// that a quiet watch also vouches for the contents of the files it covers.
constexpr uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR;
// Events after which the watch no longer sees the folders as they are.
constexpr uint32_t lostEvents = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

std::atomic<uint64_t> forkCount{0};

void countFork() { forkCount.fetch_add(1, std::memory_order_relaxed); }

uint64_t forksSoFar() {
    static const bool registered = pthread_atfork(nullptr, nullptr, countFork) == 0;
    return registered ? forkCount.load(std::memory_order_relaxed) : UINT64_MAX;
}

// File systems where every change to a folder is made by this kernel.
bool isLocalFileSystem(const std::filesystem::path& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case F2FS_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::start(const std::filesystem::path& newFolder,
                                                const std::filesystem::path& curFolder) {
    uint64_t forks = forksSoFar();
    if (forks == UINT64_MAX || !isLocalFileSystem(newFolder) || !isLocalFileSystem(curFolder)) return nullptr;
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<FolderWatch> watch(new FolderWatch(fd, forks));
    if (::inotify_add_watch(fd, newFolder.c_str(), watchedEvents) < 0 ||
        ::inotify_add_watch(fd, curFolder.c_str(), watchedEvents) < 0)
        return nullptr;
    return watch;
}

FolderWatch::FolderWatch(int fd, uint64_t forks) : fd_(fd), forks_(forks) {
    static std::atomic<uint64_t> made{0};
    id_ = ++made;
}

FolderWatch::~FolderWatch() { ::close(fd_); }

bool FolderWatch::usable() const { return usable_ && forks_ == forksSoFar(); }

bool FolderWatch::anyWaiting() const {
    int waiting = 0;
    return ::ioctl(fd_, FIONREAD, &waiting) != 0 || waiting > 0;
}

template <typename See>
void FolderWatch::drain(See see) {
    // Asking how much waits is cheaper for the kernel than a read that finds nothing, and
    // nothing is what most looks find.
    if (!anyWaiting()) return;
    alignas(struct inotify_event) char buffer[16 * 1024];
    while (usable_) {
        ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return;
        if (got <= 0) {
            usable_ = false;
            return;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            if ((event->mask & lostEvents) != 0) usable_ = false;
            std::string_view name(event->name, event->len == 0 ? 0 : ::strnlen(event->name, event->len));
            if (!see(name)) usable_ = false;
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
}

uint64_t FolderWatch::changes() {
    bool any = false;
    drain([&any](std::string_view) { return any = true; });
    if (any) ++changes_;
    return changes_;
}

bool FolderWatch::takeOnly(const std::vector<std::string>& ownNames) {
    bool any = false;
    bool onlyOwn = true;
    drain([&](std::string_view name) {
        any = true;
        if (std::find(ownNames.begin(), ownNames.end(), name) == ownNames.end()) onlyOwn = false;
        return true;
    });
    if (any) ++changes_;
    return onlyOwn && usable_;
}

}  // namespace postoffice
