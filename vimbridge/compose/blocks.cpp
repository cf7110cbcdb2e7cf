/*
 * Copies counted text into a kernel-heap string.
 */
#include "compose/blocks.h"

#include <cstring>

namespace vimbridge {

char* copyIntoBlock(const char* text, size_t length) {
    auto* block = static_cast<char*>(KernelAlloc(length + 1));
    if (block == nullptr) return nullptr;
    // The zero-filled block already holds the terminator after these bytes.
    std::memcpy(block, text, length);
    return block;
}

}  // namespace vimbridge
