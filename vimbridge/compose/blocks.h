// Blocks of a composed message. Each comes from the kernel heap and holds exactly what it
// must: strings their length + 1, arrays their count of entries, with no spare capacity.
#pragma once

#include "kernel.h"

#include <cstddef>
#include <cstdint>

namespace vimbridge {

// A block of length + 1 bytes holding the first length characters of text and a
// terminator; null when memory runs out.
char* copyIntoBlock(const char* text, size_t length);

// Makes room for one more entry after the count entries of array: one zero-filled entry
// when array is null, otherwise a reallocation to exactly count + 1 entries whose new
// entry the caller must write in full. False, with array left as it was, when memory runs
// out.
template <typename Entry>
bool growByOneEntry(Entry*& array, uint32_t count) {
    void* grown = array == nullptr ? KernelAlloc(sizeof(Entry))
                                   : KernelRealloc(array, (size_t{count} + 1) * sizeof(Entry));
    if (grown == nullptr) return false;
    array = static_cast<Entry*>(grown);
    return true;
}

}  // namespace vimbridge
