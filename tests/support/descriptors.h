// The number of file descriptors the test process holds: a call that must leave no file
// open leaves it as it was.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

inline size_t openDescriptors() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}
