// Notices from the kernel (inotify) of entries made, removed or renamed in a Maildir's new/
// and cur/, and of files there written in place: a look at whether anything changed since the last one is a single read that
// finds nothing, and, unlike folder times, tells apart every change however close in time.
//
// Only for local file systems, where every change passes through this kernel; elsewhere
// (network file systems, overlays) and when the system grants no watch, start() gives null
// and the mailbox compares folder times instead. A watch belongs to the process that made
// it: in a forked child it reports itself unusable. Closing a watch costs the kernel a wait of
// some milliseconds, so it pays only for a mailbox looked at many times.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace postoffice {

class FolderWatch {
public:
    static std::unique_ptr<FolderWatch> start(const std::filesystem::path& newFolder,
                                              const std::filesystem::path& curFolder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Tells this watch from every other of the process, also one made later at its address.
    uint64_t id() const { return id_; }
    // False once the watch can no longer be trusted (a folder went away, the kernel lost
    // notices, the process forked, a read failed); the caller then looks otherwise.
    bool usable() const;
    // How many batches of notices arrived so far, taking those waiting now: a count
    // unchanged since a listing means nothing changed since then.
    uint64_t changes();
    // The count as it stood after the last take, without looking for new notices.
    uint64_t counted() const { return changes_; }
    // Takes (and counts) the waiting notices; true when each of them names a file in
    // ownNames, that is, they tell only of the caller's own change.
    bool takeOnly(const std::vector<std::string>& ownNames);

private:
    FolderWatch(int fd, uint64_t forks);
    // Whether notices wait to be read (true also when the kernel cannot tell).
    bool anyWaiting() const;
    // Reads the waiting notices, telling each name to see (false stops the trust).
    template <typename See>
    void drain(See see);

    int fd_;
    uint64_t id_;
    uint64_t forks_;  // the process's count of forks when the watch was made
    uint64_t changes_ = 0;
    bool usable_ = true;
};

}  // namespace postoffice
