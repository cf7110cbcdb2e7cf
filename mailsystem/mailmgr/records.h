// Entry records: the nested field block (field 0xC000) that stands for one list entry.
#pragma once

#include "classes.h"
#include "field_block.h"
#include "workspace.h"

namespace mailmgr {

// Identifier, name, private flag.
Bytes hierarchyRecord(const BookView& book);
// Identifier, name, group flag.
Bytes entryRecord(const postoffice::DirectoryEntry& entry);
Bytes classRecord(const EntryClass& entryClass, uint32_t index);

Identifier classIdentifier(uint32_t index);

}  // namespace mailmgr
