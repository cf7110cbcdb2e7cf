/*
 * Packs fields into self-describing blocks of little-endian words and unpacks them again. A writer
 * gathers padded records in one buffer, with a parallel list of their ids, sizes and offsets; the
 * finished layout exists only once writeTo puts header, index and records out in that order, into
 * room that size() has measured beforehand. Reading goes the other way: readFieldBlock follows the
 * index to each record, checks it and copies its bytes out, so the result does not point into the
 * caller's memory.
 */
#include "field_block.h"

#include <algorithm>
#include <cstring>

namespace mailmgr {

namespace {

constexpr uint32_t indexOffset = 4;
constexpr size_t indexEntrySize = 12;

bool isNested(uint32_t fieldId) { return (fieldId & NS_FIELD_NESTED_MASK) == NS_FIELD_ENTRY_RECORD; }

// Written byte by byte, lowest first, so the result depends neither on the machine's byte order
// nor on the alignment of at.
void putWord(uint8_t* at, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<uint8_t>(value >> shift);
}

void putRecordHeader(uint8_t* record, uint32_t fieldId, size_t size) {
    putWord(record, fieldId);
    putWord(record + 4, static_cast<uint32_t>(size));
}

// Rounds up to a multiple of 4: 9 becomes 12, and 12 stays 12.
size_t paddedToWord(size_t size) { return (size + 3) & ~size_t{3}; }

}  // namespace

void appendWord(Bytes& bytes, uint32_t value) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    putWord(bytes.data() + at, value);
}

uint32_t readWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

void writeFieldRecord(uint8_t* out, uint32_t fieldId, const void* data, size_t size) {
    putRecordHeader(out, fieldId, size);
    // memcpy may not be given a null pointer even for zero bytes, and an empty field may come with
    // one.
    if (size != 0) std::memcpy(out + NS_FIELD_RECORD_HEADER, data, size);
}

FieldBlockWriter::FieldBlockWriter(uint32_t blockId) : blockId_(blockId) {
    // Room for an entry record's fields, the most common block.
    fields_.reserve(4);
    records_.reserve(128);
}

void FieldBlockWriter::clear() {
    fields_.clear();
    records_.clear();
}

// The index entry keeps the data size without padding, while the buffer grows by the padded size.
// The pointer returned is good only until the next record is started, because growing the buffer
// may move it.
uint8_t* FieldBlockWriter::startRecord(uint32_t fieldId, size_t size) {
    const size_t offset = records_.size();
    records_.resize(offset + paddedToWord(size));
    fields_.push_back({fieldId, static_cast<uint32_t>(size - NS_FIELD_RECORD_HEADER), static_cast<uint32_t>(offset)});
    return records_.data() + offset;
}

FieldBlockWriter& FieldBlockWriter::add(uint32_t fieldId, const void* data, size_t size) {
    writeFieldRecord(startRecord(fieldId, NS_FIELD_RECORD_HEADER + size), fieldId, data, size);
    return *this;
}

// The record's room is zeroed: the terminator is there already.
FieldBlockWriter& FieldBlockWriter::addText(uint32_t fieldId, std::string_view text) {
    uint8_t* record = startRecord(fieldId, NS_FIELD_RECORD_HEADER + text.size() + 1);
    putRecordHeader(record, fieldId, text.size() + 1);
    if (!text.empty()) std::memcpy(record + NS_FIELD_RECORD_HEADER, text.data(), text.size());
    return *this;
}

FieldBlockWriter& FieldBlockWriter::addWord(uint32_t fieldId, uint32_t value) {
    uint8_t data[4];
    putWord(data, value);
    return add(fieldId, data, sizeof data);
}

FieldBlockWriter& FieldBlockWriter::addByte(uint32_t fieldId, uint8_t value) { return add(fieldId, &value, 1); }

// A nested block is laid out as a record is: identifier, size of the rest, the rest.
FieldBlockWriter& FieldBlockWriter::addBlock(const uint8_t* block) {
    const size_t size = NS_FIELD_BLOCK_HEADER + readWord(block + 4);
    // The index entry gets the block's size less a record header, which equals the block's own
    // size word because both headers are two words long. That agreement is what readFieldBlock
    // checks later.
    std::memcpy(startRecord(readWord(block), size), block, size);
    return *this;
}

// For one word field: header 8, index offset 4, field count 4, index entry 12, record 12 (8 + 4),
// so 40 bytes.
size_t FieldBlockWriter::size() const {
    return NS_FIELD_BLOCK_HEADER + indexOffset + 4 + indexEntrySize * fields_.size() + records_.size();
}

// Layout: header (identifier, rest size, index offset 4), the index, then the records.
void FieldBlockWriter::writeTo(uint8_t* out) const {
    // Counted from the end of the block header: with one field 4 + 4 + 12 = 20, so its record
    // starts at byte 28 of the block.
    const auto recordsOffset = static_cast<uint32_t>(indexOffset + 4 + indexEntrySize * fields_.size());
    putWord(out, blockId_);
    putWord(out + 4, static_cast<uint32_t>(size() - NS_FIELD_BLOCK_HEADER));
    putWord(out + 8, indexOffset);
    uint8_t* index = out + NS_FIELD_BLOCK_HEADER + indexOffset;
    putWord(index, static_cast<uint32_t>(fields_.size()));
    index += 4;
    for (const Field& field : fields_) {
        putWord(index, field.id);
        putWord(index + 4, field.size);
        putWord(index + 8, recordsOffset + field.offset);
        index += indexEntrySize;
    }
    // After the loop index stands just past the last index entry, which is where the records
    // begin.
    if (!records_.empty()) std::memcpy(index, records_.data(), records_.size());
}

Bytes FieldBlockWriter::finish() const {
    Bytes block(size());
    writeTo(block.data());
    return block;
}

std::optional<std::vector<ReadField>> readFieldBlock(const void* block) {
    if (block == nullptr) return std::nullopt;
    const auto* base = static_cast<const uint8_t*>(block);
    // Kept in 64 bits, as are the offsets below, so that a sum of two 32-bit words cannot wrap
    // round and pass for a small one in fits.
    const uint64_t rest = readWord(base + 4);
    if (rest < 4 || rest > maxForeignBlockSize) return std::nullopt;
    const uint8_t* body = base + NS_FIELD_BLOCK_HEADER;
    auto fits = [rest](uint64_t offset, uint64_t size) { return offset + size <= rest; };
    const uint64_t index = readWord(body);
    if (!fits(index, 4)) return std::nullopt;
    const uint64_t count = readWord(body + index);
    // Checked before the loop, so a huge count is refused here and every index entry read below
    // lies inside the block.
    if (!fits(index + 4, 12 * count)) return std::nullopt;
    std::vector<ReadField> fields;
    for (uint64_t k = 0; k < count; ++k) {
        const uint8_t* entry = body + index + 4 + 12 * k;
        const uint32_t id = readWord(entry);
        const uint64_t size = readWord(entry + 4);
        const uint64_t offset = readWord(entry + 8);
        if (!fits(offset, NS_FIELD_RECORD_HEADER + size)) return std::nullopt;
        const uint8_t* record = body + offset;
        // The record repeats its id and size, and both must agree with the index entry that led to
        // it.
        if (readWord(record) != id || readWord(record + 4) != size) return std::nullopt;
        // A nested block keeps its header, so its data can be read as a block in turn; other
        // fields give their data alone.
        const uint8_t* begin = isNested(id) ? record : record + NS_FIELD_RECORD_HEADER;
        const uint8_t* end = record + NS_FIELD_RECORD_HEADER + size;
        fields.push_back({id, Bytes(begin, end)});
    }
    return fields;
}

bool isTerminatedText(const Bytes& data) { return std::find(data.begin(), data.end(), 0) != data.end(); }

}  // namespace mailmgr
