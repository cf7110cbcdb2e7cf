/*
 * Puts finished bytes, blocks or single records into kernel heap memory, held by an owner that
 * returns it through KernelFree.
 */
#include "kernel_block.h"

#include "kernel.h"

#include <cstring>
#include <new>

namespace mailmgr {

void KernelFreeDeleter::operator()(void* block) const { KernelFree(block); }

namespace {

KernelBlock allocate(size_t size) {
    auto* block = static_cast<uint8_t*>(KernelAlloc(size));
    if (block == nullptr) throw std::bad_alloc();
    return KernelBlock(block);
}

}  // namespace

KernelBlock toKernelBlock(const Bytes& bytes) {
    KernelBlock block = allocate(bytes.size());
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

KernelBlock toKernelBlock(const FieldBlockWriter& writer) {
    // writeTo fills exactly size() bytes, so the writer must not change between the two calls.
    KernelBlock block = allocate(writer.size());
    writer.writeTo(block.get());
    return block;
}

KernelBlock toKernelRecord(uint32_t fieldId, const Bytes& data) {
    // Unlike a record inside a block, a lone one is not padded: 5 bytes of data take 13.
    KernelBlock block = allocate(NS_FIELD_RECORD_HEADER + data.size());
    writeFieldRecord(block.get(), fieldId, data.data(), data.size());
    return block;
}

}  // namespace mailmgr
