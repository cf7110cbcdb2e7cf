// Identifier records: how the name service names books, entries and entry classes to its
// callers. Every record starts with its own size (that word included). A book's record
// holds the book's name as text at byte 4, then, in its last eight bytes, a kind word and
// the book's number. An entry's record is five words: size, kind, book, entry, and a check
// word tying the other three together, so that a record that was merely altered is refused
// before the directory is asked. Whatever a record claims is checked against the directory
// and the session's user before use: a record names nothing its session may not see.
#pragma once

#include "field_block.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mailmgr {

enum class IdentifierKind : uint32_t {
    book = 0x4B4F4F42,          // "BOOK"
    storedEntry = 0x59544E45,   // "ENTY": an entry kept in the directory
    accountEntry = 0x54434341,  // "ACCT": a user of the public list, made from an account
    entryClass = 0x53414C43,    // "CLAS": a template of the class list
};

struct Identifier {
    IdentifierKind kind = IdentifierKind::book;
    uint32_t book = 0;    // book number (not used for classes)
    uint32_t number = 0;  // entry, account or class number (not used for books)
    std::string name;     // a book's name
};

// Longest identifier record read from a caller.
inline constexpr uint32_t maxIdentifierSize = 512;

Bytes encodeIdentifier(const Identifier& identifier);
// Null for a null pointer, a size out of range, or a record that is not one of ours.
std::optional<Identifier> decodeIdentifier(const void* record);

}  // namespace mailmgr
