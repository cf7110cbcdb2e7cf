// Reading the name service's field blocks. A block comes from outside the library, so every
// read stays inside the size the block states for itself: a field that would reach past it
// is treated as absent.
#pragma once

#include <cstdint>
#include <optional>

namespace vimbridge {

// Bytes of one field: the data of a plain field, or the whole record of a nested field
// block. data is null when the field is absent or malformed.
struct FieldBytes {
    const unsigned char* data = nullptr;
    uint32_t size = 0;

    explicit operator bool() const { return data != nullptr; }
};

uint32_t readLittleEndian32(const unsigned char* bytes);

// The field lookup: the first field of the block whose identifier is fieldId. For a nested
// identifier (masked with 0xF000 it is 0xC000) the field's record itself, a field block;
// otherwise the field's data.
FieldBytes lookupField(const void* block, uint32_t fieldId);
// The same inside a nested block that an earlier lookup returned.
FieldBytes lookupField(FieldBytes block, uint32_t fieldId);

// The data of a field record as NSGETONEFIELD returns it.
FieldBytes fieldRecordData(const void* record);

// The text a field holds; null unless its terminator lies inside the field.
const char* fieldText(FieldBytes field);
// The field's first 32-bit value; none when the field is shorter.
std::optional<uint32_t> fieldValue32(FieldBytes field);

}  // namespace vimbridge
