/*
 * Finds fields in a block made of a header, whose second word is the body size, and a body that
 * holds an index and the field records. A lookup reads the index offset from the start of the
 * body, scans the index for the identifier and follows its record offset, checking each range
 * before reading it. A nested field comes back in a form that can be searched again, and the text
 * and number readers accept the empty result of a failed lookup.
 */
#include "addressbook/field_block.h"

#include "mailmgr.h"

#include <cstring>

namespace vimbridge {

namespace {

constexpr uint32_t indexHeaderSize = 4;  // the field count
constexpr uint32_t indexEntrySize = 12;  // identifier, size, record offset

bool isNested(uint32_t fieldId) {
    return (fieldId & NS_FIELD_NESTED_MASK) == NS_FIELD_ENTRY_RECORD;
}

// Whether bytes [offset, offset + length) lie inside a body of bodySize bytes.
bool fits(uint64_t offset, uint64_t length, uint32_t bodySize) {
    // The sum is made in 64 bits because in 32 it could wrap: 0xFFFFFFF0 plus 0x20 would become
    // 0x10 and seem to fit.
    return offset + length <= bodySize;
}

}  // namespace

uint32_t readLittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

FieldBytes lookupField(const void* block, uint32_t fieldId) {
    if (block == nullptr) return {};
    const auto* bytes = static_cast<const unsigned char*>(block);
    // The size word leaves out the header, so the header is added to get the whole extent.
    uint64_t extent = uint64_t{NS_FIELD_BLOCK_HEADER} + readLittleEndian32(bytes + 4);
    if (extent > UINT32_MAX) return {};
    return lookupField(FieldBytes{bytes, static_cast<uint32_t>(extent)}, fieldId);
}

FieldBytes lookupField(FieldBytes block, uint32_t fieldId) {
    if (!block || block.size < NS_FIELD_BLOCK_HEADER) return {};
    uint32_t bodySize = readLittleEndian32(block.data + 4);
    if (!fits(NS_FIELD_BLOCK_HEADER, bodySize, block.size)) return {};
    const unsigned char* body = block.data + NS_FIELD_BLOCK_HEADER;
    if (!fits(0, 4, bodySize)) return {};

    uint32_t indexOffset = readLittleEndian32(body);
    if (!fits(indexOffset, indexHeaderSize, bodySize)) return {};
    uint32_t fieldCount = readLittleEndian32(body + indexOffset);
    // With the index at offset 100 and 10 fields, the entries run from 104 to 224, which must not
    // pass the end of the body.
    if (!fits(uint64_t{indexOffset} + indexHeaderSize, uint64_t{fieldCount} * indexEntrySize, bodySize))
        return {};

    const unsigned char* entry = body + indexOffset + indexHeaderSize;
    for (uint32_t k = 0; k < fieldCount; ++k, entry += indexEntrySize) {
        // The first entry with the identifier decides: if its record is malformed the field counts
        // as absent, even when a later entry has the same identifier.
        if (readLittleEndian32(entry) != fieldId) continue;
        uint32_t recordOffset = readLittleEndian32(entry + 8);
        if (!fits(recordOffset, NS_FIELD_RECORD_HEADER, bodySize)) return {};
        const unsigned char* record = body + recordOffset;
        uint32_t dataSize = readLittleEndian32(record + 4);
        if (!fits(uint64_t{recordOffset} + NS_FIELD_RECORD_HEADER, dataSize, bodySize)) return {};
        // The record keeps its header because the next lookup reads the size word from it. The sum
        // cannot overflow, as the check above bounds it by the body size.
        if (isNested(fieldId)) return {record, NS_FIELD_RECORD_HEADER + dataSize};
        return {record + NS_FIELD_RECORD_HEADER, dataSize};
    }
    return {};
}

FieldBytes fieldRecordData(const void* record) {
    if (record == nullptr) return {};
    const auto* bytes = static_cast<const unsigned char*>(record);
    return {bytes + NS_FIELD_RECORD_HEADER, readLittleEndian32(bytes + 4)};
}

const char* fieldText(FieldBytes field) {
    // The search for the terminator is limited to the field's size, so an empty field gives null,
    // not an empty text.
    if (!field || std::memchr(field.data, '\0', field.size) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(field.data);
}

std::optional<uint32_t> fieldValue32(FieldBytes field) {
    if (!field || field.size < 4) return std::nullopt;
    return readLittleEndian32(field.data);
}

}  // namespace vimbridge
