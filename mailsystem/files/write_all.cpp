/*
 * Repeats write on the unwritten rest until none remains.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

namespace files {

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        // Zero fails too, since retrying without progress could loop forever.
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace files
