#include "reading/attachment_copy.h"

#include "kernel.h"
#include "unique_fd.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace vimbridge {

namespace {

struct KernelRelease {
    void operator()(void* block) const { KernelFree(block); }
};

ssize_t readSome(int descriptor, char* buffer, size_t size) {
    ssize_t got;
    do got = ::read(descriptor, buffer, size);
    while (got < 0 && errno == EINTR);
    return got;
}

// Block by block until the source ends; false on a read or write error.
bool copyBlocks(int source, int target, char* buffer) {
    for (;;) {
        ssize_t got = readSome(source, buffer, attachmentCopyBlock);
        if (got < 0) return false;
        if (got == 0) return true;
        if (!files::writeAll(target, buffer, static_cast<size_t>(got))) return false;
    }
}

enum class KernelCopy { done, failed, notHere };

// In the kernel, where the two files' file systems allow it: the bytes never pass through
// this process. notHere when nothing could be copied that way, for the block copy to do.
KernelCopy copyInKernel(int source, int target) {
    for (bool copiedAny = false;;) {
        ssize_t copied = ::copy_file_range(source, nullptr, target, nullptr, size_t{1} << 30, 0);
        if (copied == 0) return KernelCopy::done;
        if (copied > 0) {
            copiedAny = true;
            continue;
        }
        if (errno == EINTR) continue;
        bool unsupported = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
        return unsupported && !copiedAny ? KernelCopy::notHere : KernelCopy::failed;
    }
}

bool takeModificationTime(int source, int target) {
    struct stat status;
    if (::fstat(source, &status) != 0) return false;
    const struct timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
    return ::futimens(target, times) == 0;
}

}  // namespace

VimStatus copyAttachment(const char* source, const char* target) {
    files::UniqueFd input(::open(source, O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) return VIM_READ_FAILURE;
    files::UniqueFd output(::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (output.get() < 0) return VIM_WRITE_FAILURE;
    std::unique_ptr<char, KernelRelease> buffer(static_cast<char*>(KernelAlloc(attachmentCopyBlock)));
    if (buffer == nullptr) return VIM_INSUFFICIENT_MEMORY;
    KernelCopy inKernel = copyInKernel(input.get(), output.get());
    bool copied = inKernel == KernelCopy::notHere ? copyBlocks(input.get(), output.get(), buffer.get())
                                                  : inKernel == KernelCopy::done;
    buffer.reset();
    // Unbuffered writes: the time set here is not changed by the close after it.
    if (copied) copied = takeModificationTime(input.get(), output.get());
    bool closed = output.close();
    return copied && closed ? VIM_SUCCESS : VIM_WRITE_FAILURE;
}

}  // namespace vimbridge
