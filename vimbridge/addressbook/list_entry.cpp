/*
 * Finds the entry record in a list block and then reads identifier, name and flags by looking up
 * their fields inside that record.
 */
#include "addressbook/list_entry.h"

#include "mailmgr.h"

namespace vimbridge {

FieldBytes entryRecordOf(const void* listBlock) {
    return lookupField(listBlock, NS_FIELD_ENTRY_RECORD);
}

std::optional<IdentifierRecord> entryIdentifierOf(FieldBytes entryRecord) {
    return identifierRecordIn(lookupField(entryRecord, NS_FIELD_IDENTIFIER));
}

const char* entryNameOf(FieldBytes entryRecord) {
    return fieldText(lookupField(entryRecord, NS_FIELD_NAME));
}

std::optional<bool> entryIsGroup(FieldBytes entryRecord) {
    std::optional<uint32_t> flag = fieldValue32(lookupField(entryRecord, NS_FIELD_GROUP_FLAG));
    // Absence stays distinct from a zero flag, so the caller can tell an unknown entry from a
    // user.
    if (!flag) return std::nullopt;
    return *flag != 0;
}

bool isPrivateBook(FieldBytes entryRecord) {
    FieldBytes flag = lookupField(entryRecord, NS_FIELD_PRIVATE_FLAG);
    // Only the first byte decides, and an empty flag field counts as public.
    return flag && flag.size >= 1 && flag.data[0] != 0;
}

}  // namespace vimbridge
