#include "kernel_block.h"

#include "kernel.h"

#include <cstring>
#include <new>

namespace mailmgr {

void KernelFreeDeleter::operator()(void* block) const { KernelFree(block); }

KernelBlock toKernelBlock(const Bytes& bytes) {
    auto* block = static_cast<uint8_t*>(KernelAlloc(bytes.size()));
    if (block == nullptr) throw std::bad_alloc();
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    return KernelBlock(block);
}

}  // namespace mailmgr
