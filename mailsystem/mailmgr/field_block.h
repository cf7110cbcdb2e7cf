// Field blocks and field records, the self-describing layout in which the name service
// hands out list entries and entry fields. All values are 32-bit little-endian; offsets in a
// block are counted from its byte 8. Records are padded to 4 bytes so every word is aligned.
#pragma once

#include "mailmgr.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace mailmgr {

using Bytes = std::vector<uint8_t>;

// Largest block read from a caller (a template handed to NSCREATEENTRY): bounds what a
// wrong size word can make us read.
inline constexpr size_t maxForeignBlockSize = 1u << 20;

void appendWord(Bytes& bytes, uint32_t value);
uint32_t readWord(const uint8_t* at);

// One field record: identifier, data size, data; NS_FIELD_RECORD_HEADER + size bytes at out.
void writeFieldRecord(uint8_t* out, uint32_t fieldId, const void* data, size_t size);

// Records are written into one buffer as they are added, and the block is laid out in one
// piece when it is finished. A writer used for block after block allocates only as blocks grow.
class FieldBlockWriter {
public:
    explicit FieldBlockWriter(uint32_t blockId);

    FieldBlockWriter& add(uint32_t fieldId, const void* data, size_t size);
    FieldBlockWriter& addText(uint32_t fieldId, std::string_view text);  // with terminator
    FieldBlockWriter& addWord(uint32_t fieldId, uint32_t value);
    FieldBlockWriter& addByte(uint32_t fieldId, uint8_t value);
    // A nested block (itself made by a FieldBlockWriter) as a field; its identifier is the
    // block's own.
    FieldBlockWriter& addBlock(const uint8_t* block);

    // Starts the next block anew, keeping the room the last one took.
    void clear();

    // The finished block's size, and the block written to size() bytes at out.
    size_t size() const;
    void writeTo(uint8_t* out) const;
    Bytes finish() const;

private:
    struct Field {
        uint32_t id;
        uint32_t size;    // the record's own size word
        uint32_t offset;  // where its record starts in records_
    };
    // Makes room, zeroed and padded, for a field's record of size bytes (header and data) at
    // the end of records_; returns where the record goes.
    uint8_t* startRecord(uint32_t fieldId, size_t size);

    uint32_t blockId_;
    std::vector<Field> fields_;
    Bytes records_;
};

struct ReadField {
    uint32_t id;
    Bytes data;  // for a nested block: the block whole
};

// Reads a block from caller memory, checking every offset against the block's own size;
// null when anything is out of bounds.
std::optional<std::vector<ReadField>> readFieldBlock(const void* block);

// A text field's data is well formed when it holds its terminator.
bool isTerminatedText(const Bytes& data);

}  // namespace mailmgr
