#include "field_block.h"

#include <algorithm>

namespace mailmgr {

namespace {

void padToWord(Bytes& bytes) {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
}

bool isNested(uint32_t fieldId) { return (fieldId & NS_FIELD_NESTED_MASK) == NS_FIELD_ENTRY_RECORD; }

}  // namespace

void appendWord(Bytes& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t readWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

Bytes fieldRecord(uint32_t fieldId, const void* data, size_t size) {
    Bytes record;
    record.reserve(NS_FIELD_RECORD_HEADER + size + 3);
    appendWord(record, fieldId);
    appendWord(record, static_cast<uint32_t>(size));
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size != 0) record.insert(record.end(), bytes, bytes + size);
    return record;
}

FieldBlockWriter& FieldBlockWriter::add(uint32_t fieldId, const void* data, size_t size) {
    fields_.push_back({fieldId, static_cast<uint32_t>(size), fieldRecord(fieldId, data, size)});
    return *this;
}

FieldBlockWriter& FieldBlockWriter::addText(uint32_t fieldId, std::string_view text) {
    Bytes data(text.begin(), text.end());
    data.push_back(0);
    return add(fieldId, data.data(), data.size());
}

FieldBlockWriter& FieldBlockWriter::addWord(uint32_t fieldId, uint32_t value) {
    Bytes data;
    appendWord(data, value);
    return add(fieldId, data.data(), data.size());
}

FieldBlockWriter& FieldBlockWriter::addByte(uint32_t fieldId, uint8_t value) {
    return add(fieldId, &value, 1);
}

FieldBlockWriter& FieldBlockWriter::addBlock(const Bytes& block) {
    fields_.push_back({readWord(block.data()), readWord(block.data() + 4), block});
    return *this;
}

// Layout: header (identifier, rest size, index offset 4), the index, then the records.
Bytes FieldBlockWriter::finish() const {
    constexpr uint32_t indexOffset = 4;
    const uint32_t recordsOffset = indexOffset + 4 + 12 * static_cast<uint32_t>(fields_.size());
    Bytes index;
    Bytes records;
    appendWord(index, static_cast<uint32_t>(fields_.size()));
    for (const Field& field : fields_) {
        appendWord(index, field.id);
        appendWord(index, field.size);
        appendWord(index, recordsOffset + static_cast<uint32_t>(records.size()));
        records.insert(records.end(), field.record.begin(), field.record.end());
        padToWord(records);
    }
    Bytes block;
    appendWord(block, blockId_);
    appendWord(block, 4 + static_cast<uint32_t>(index.size() + records.size()));
    appendWord(block, indexOffset);
    block.insert(block.end(), index.begin(), index.end());
    block.insert(block.end(), records.begin(), records.end());
    return block;
}

std::optional<std::vector<ReadField>> readFieldBlock(const void* block) {
    if (block == nullptr) return std::nullopt;
    const auto* base = static_cast<const uint8_t*>(block);
    const uint64_t rest = readWord(base + 4);
    if (rest < 4 || rest > maxForeignBlockSize) return std::nullopt;
    const uint8_t* body = base + NS_FIELD_BLOCK_HEADER;
    auto fits = [rest](uint64_t offset, uint64_t size) { return offset + size <= rest; };
    const uint64_t index = readWord(body);
    if (!fits(index, 4)) return std::nullopt;
    const uint64_t count = readWord(body + index);
    if (!fits(index + 4, 12 * count)) return std::nullopt;
    std::vector<ReadField> fields;
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* entry = body + index + 4 + 12 * k;
        const uint32_t id = readWord(entry);
        const uint64_t size = readWord(entry + 4);
        const uint64_t offset = readWord(entry + 8);
        if (!fits(offset, NS_FIELD_RECORD_HEADER + size)) return std::nullopt;
        const uint8_t* record = body + offset;
        if (readWord(record) != id || readWord(record + 4) != size) return std::nullopt;
        const uint8_t* begin = isNested(id) ? record : record + NS_FIELD_RECORD_HEADER;
        const uint8_t* end = record + NS_FIELD_RECORD_HEADER + size;
        fields.push_back({id, Bytes(begin, end)});
    }
    return fields;
}

bool isTerminatedText(const Bytes& data) { return std::find(data.begin(), data.end(), 0) != data.end(); }

}  // namespace mailmgr
