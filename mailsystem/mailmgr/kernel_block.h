// Blocks handed to callers come from the kernel heap, so tests can make any of them fail.
#pragma once

#include "field_block.h"

#include <memory>

namespace mailmgr {

struct KernelFreeDeleter {
    void operator()(void* block) const;
};
using KernelBlock = std::unique_ptr<uint8_t, KernelFreeDeleter>;

// A heap copy of bytes; throws std::bad_alloc when the heap refuses.
KernelBlock toKernelBlock(const Bytes& bytes);
// A block written straight into the kernel heap.
KernelBlock toKernelBlock(const FieldBlockWriter& writer);
// A field record written straight into the kernel heap.
KernelBlock toKernelRecord(uint32_t fieldId, const Bytes& data);

}  // namespace mailmgr
