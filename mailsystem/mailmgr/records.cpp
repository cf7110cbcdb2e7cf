/*
 * Builds the records of all three list kinds through one helper, which writes an identifier, a
 * name and one flag in that order; the callers differ only in where these come from and in which
 * flag they set.
 */
#include "records.h"

namespace mailmgr {

namespace {

Bytes record(FieldBlockWriter& writer, const Identifier& identifier, std::string_view name, uint32_t flagField,
             uint32_t flag) {
    const Bytes id = encodeIdentifier(identifier);
    // The writer still holds the previous record's fields when a list builds several in a row.
    writer.clear();
    writer.add(NS_FIELD_IDENTIFIER, id.data(), id.size()).addText(NS_FIELD_NAME, name);
    // The private flag is stored as a byte, the group flag as a word.
    if (flagField == NS_FIELD_PRIVATE_FLAG)
        writer.addByte(flagField, static_cast<uint8_t>(flag));
    else
        writer.addWord(flagField, flag);
    return writer.finish();
}

}  // namespace

Bytes hierarchyRecord(FieldBlockWriter& writer, const BookView& book) {
    return record(writer, identifierOf(book), book.name, NS_FIELD_PRIVATE_FLAG, book.isPrivate ? 1 : 0);
}

Bytes entryRecord(FieldBlockWriter& writer, const postoffice::DirectoryEntry& entry) {
    return record(writer, identifierOf(entry), entry.name, NS_FIELD_GROUP_FLAG, entry.isGroup ? 1 : 0);
}

Bytes classRecord(FieldBlockWriter& writer, const EntryClass& entryClass, uint32_t index) {
    return record(writer, classIdentifier(index), entryClass.name, NS_FIELD_GROUP_FLAG, entryClass.isGroup ? 1 : 0);
}

// Numbers start at 1, so index 0 becomes 1; findNamedEntry refuses 0 and subtracts the 1 again.
Identifier classIdentifier(uint32_t index) {
    return Identifier{IdentifierKind::entryClass, 0, index + 1, {}};
}

}  // namespace mailmgr
