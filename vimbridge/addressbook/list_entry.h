// The fields of one list entry as NSGETENTRIES hands it out: the block's entry record and,
// inside it, the entry's identifier record, name and flags.
#pragma once

#include "addressbook/field_block.h"
#include "addressbook/identifier_record.h"

#include <optional>

namespace vimbridge {

FieldBytes entryRecordOf(const void* listBlock);
std::optional<IdentifierRecord> entryIdentifierOf(FieldBytes entryRecord);
// The entry's name text; null when absent or unterminated.
const char* entryNameOf(FieldBytes entryRecord);
// Whether the entry is a group; none when the group flag is absent.
std::optional<bool> entryIsGroup(FieldBytes entryRecord);
// Whether a hierarchy entry is a private address book. An entry without the flag is
// public.
bool isPrivateBook(FieldBytes entryRecord);

}  // namespace vimbridge
