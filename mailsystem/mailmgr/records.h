// Entry records: the nested field block (field 0xC000) that stands for one list entry.
#pragma once

#include "classes.h"
#include "field_block.h"
#include "workspace.h"

namespace mailmgr {

// Each record is built in writer, which a list's records share.
// Identifier, name, private flag.
Bytes hierarchyRecord(FieldBlockWriter& writer, const BookView& book);
// Identifier, name, group flag.
Bytes entryRecord(FieldBlockWriter& writer, const postoffice::DirectoryEntry& entry);
Bytes classRecord(FieldBlockWriter& writer, const EntryClass& entryClass, uint32_t index);

Identifier classIdentifier(uint32_t index);

}  // namespace mailmgr
