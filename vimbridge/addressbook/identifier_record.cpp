/*
 * Checks a record's stated size against the field around it, so that reading the name and copying
 * the record can rely on that size.
 */
#include "addressbook/identifier_record.h"

#include "kernel.h"

#include <cstring>

namespace vimbridge {

namespace {
constexpr uint32_t sizeWord = 4;
}

std::optional<IdentifierRecord> identifierRecordIn(FieldBytes field) {
    if (!field || field.size < sizeWord) return std::nullopt;
    uint32_t size = readLittleEndian32(field.data);
    // In a 20-byte field, a stated size of 12 gives a 12-byte record, while 2 or 24 gives none.
    if (size < sizeWord || size > field.size) return std::nullopt;
    return IdentifierRecord{field.data, size};
}

const char* containerName(const IdentifierRecord& record) {
    return fieldText(FieldBytes{record.bytes + sizeWord, record.size - sizeWord});
}

void* copyIdentifierRecord(const IdentifierRecord& record) {
    void* copy = KernelAlloc(record.size);
    if (copy != nullptr) std::memcpy(copy, record.bytes, record.size);
    return copy;
}

}  // namespace vimbridge
