// The global heap: zero-filled blocks from the C heap, with the test hook's failures.
#include "kernel.h"
#include "mailhooks.h"

#include <malloc.h>

#include <cstdlib>

namespace {

constexpr size_t roomAheadFrom = 64 * 1024;

}  // namespace

extern "C" {

void* KernelAlloc(size_t size) {
    if (MailHookAllocationFails()) return nullptr;
    return std::calloc(1, size == 0 ? 1 : size);
}

void* KernelRealloc(void* block, size_t size) {
    if (MailHookAllocationFails()) return nullptr;
    if (size == 0) size = 1;
    if (block == nullptr) return std::calloc(1, size);
    // A large block that grows is given room ahead, and a block keeps its place while the
    // new size fits its room and uses at least half of it: a table grown by one entry at a
    // time (a container's identifiers, one a message) then moves a few times, not at every
    // step, copying itself anew and leaving the heap full of its old places.
    size_t room = ::malloc_usable_size(block);
    if (size <= room && size >= room / 2) return block;
    if (size > room && size >= roomAheadFrom) size += size / 2;
    return std::realloc(block, size);
}

void KernelFree(void* block) { std::free(block); }

}  // extern "C"
