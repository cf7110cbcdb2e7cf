/*
 * Turns identifiers into flat records and back. A book gets a record whose length follows its
 * name, while the other kinds share a fixed form of five words ending in a check word. Decoding
 * goes by the leading size word and the kind word, and tells only what a well-formed record says,
 * not whether such a book or entry exists.
 */
#include "identifiers.h"

#include <cstring>

namespace mailmgr {

namespace {

constexpr uint32_t entryRecordSize = 20;
constexpr uint32_t bookTrailerSize = 8;

// The parts are mixed in one after the other, wrapping at 32 bits. Any change to this computation
// makes entry records that callers already hold undecodable.
uint32_t checkWord(uint32_t kind, uint32_t book, uint32_t number) {
    uint32_t value = 0x9E3779B9u ^ kind;
    for (uint32_t part : {book, number}) value = (value ^ part) * 0x01000193u;
    return value;
}

bool isEntryKind(uint32_t kind) {
    return kind == static_cast<uint32_t>(IdentifierKind::storedEntry) ||
           kind == static_cast<uint32_t>(IdentifierKind::accountEntry) ||
           kind == static_cast<uint32_t>(IdentifierKind::entryClass);
}

std::optional<Identifier> decodeEntry(const uint8_t* record) {
    const uint32_t kind = readWord(record + 4);
    const uint32_t book = readWord(record + 8);
    const uint32_t number = readWord(record + 12);
    if (!isEntryKind(kind) || readWord(record + 16) != checkWord(kind, book, number))
        return std::nullopt;
    return Identifier{static_cast<IdentifierKind>(kind), book, number, {}};
}

std::optional<Identifier> decodeBook(const uint8_t* record, uint32_t size) {
    // The shortest book record has 13 bytes: the size word, a lone terminator and the trailer.
    if (size < 4 + 1 + bookTrailerSize) return std::nullopt;
    const uint8_t* trailer = record + size - bookTrailerSize;
    if (readWord(trailer) != static_cast<uint32_t>(IdentifierKind::book)) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(record + 4);
    const size_t room = size - 4 - bookTrailerSize;
    const size_t length = strnlen(text, room);
    // No terminator was found before the trailer, so the name has no end within its own room.
    if (length == room) return std::nullopt;
    return Identifier{IdentifierKind::book, readWord(trailer + 4), 0, std::string(text, length)};
}

}  // namespace

Bytes encodeIdentifier(const Identifier& identifier) {
    Bytes record;
    if (identifier.kind == IdentifierKind::book) {
        Bytes text(identifier.name.begin(), identifier.name.end());
        text.push_back(0);
        while ((4 + text.size()) % 4 != 0) text.push_back(0);
        // The name "Staff" takes 6 bytes with its terminator, padded to 8, so the size is 4 + 8 +
        // 8 = 20.
        appendWord(record, static_cast<uint32_t>(4 + text.size() + bookTrailerSize));
        record.insert(record.end(), text.begin(), text.end());
        appendWord(record, static_cast<uint32_t>(IdentifierKind::book));
        appendWord(record, identifier.book);
        return record;
    }
    const auto kind = static_cast<uint32_t>(identifier.kind);
    record.reserve(entryRecordSize);
    appendWord(record, entryRecordSize);
    appendWord(record, kind);
    appendWord(record, identifier.book);
    appendWord(record, identifier.number);
    appendWord(record, checkWord(kind, identifier.book, identifier.number));
    return record;
}

std::optional<Identifier> decodeIdentifier(const void* record) {
    if (record == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const uint8_t*>(record);
    const uint32_t size = readWord(bytes);
    if (size == entryRecordSize) {
        // A failure here is not final: a book with a name of 4 to 7 bytes also has a 20-byte
        // record, and is decoded below.
        if (auto entry = decodeEntry(bytes)) return entry;
    }
    if (size < 4 || size > maxIdentifierSize) return std::nullopt;
    return decodeBook(bytes, size);
}

}  // namespace mailmgr
