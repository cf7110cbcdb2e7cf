// Writing a whole buffer to a descriptor, however the kernel splits it.
#pragma once

#include <cstddef>

namespace files {

// Writes size bytes of data, going on after short writes and interruptions. False on an
// error (errno says which) or when the descriptor takes nothing.
bool writeAll(int fd, const char* data, size_t size);

}  // namespace files
