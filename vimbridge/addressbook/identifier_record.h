// The name service's identifier records of containers and entries: a 32-bit size of the
// whole record (this word included), then bytes that belong to the name service.
#pragma once

#include "addressbook/field_block.h"

#include <cstdint>
#include <optional>

namespace vimbridge {

struct IdentifierRecord {
    const unsigned char* bytes = nullptr;
    uint32_t size = 0;  // the record's own first word
};

// The identifier record a field holds; none when its stated size is below one word or
// reaches past the field.
std::optional<IdentifierRecord> identifierRecordIn(FieldBytes field);

// A container's name, the text at byte 4 of its identifier record; null unless it is
// terminated inside the record.
const char* containerName(const IdentifierRecord& record);

// A copy of the record in a zero-filled block of exactly its size from the kernel heap;
// null when memory runs out. The caller releases it with KernelFree.
void* copyIdentifierRecord(const IdentifierRecord& record);

}  // namespace vimbridge
