// The global heap: zero-filled blocks from the C heap, with the test hook's failures.
#include "kernel.h"
#include "mailhooks.h"

#include <cstdlib>

extern "C" {

void* KernelAlloc(size_t size) {
    if (MailHookAllocationFails()) return nullptr;
    return std::calloc(1, size == 0 ? 1 : size);
}

void* KernelRealloc(void* block, size_t size) {
    if (MailHookAllocationFails()) return nullptr;
    if (block == nullptr) return std::calloc(1, size == 0 ? 1 : size);
    return std::realloc(block, size == 0 ? 1 : size);
}

void KernelFree(void* block) { std::free(block); }

}  // extern "C"
