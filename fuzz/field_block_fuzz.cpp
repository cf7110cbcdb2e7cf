// The name service's field blocks: the input is a block whose stated size is the input's
// length; every kind of field is looked up in it and in the entry record it may nest.
#include "addressbook/field_block.h"
#include "addressbook/identifier_record.h"
#include "addressbook/list_entry.h"
#include "mailmgr.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t plainFields[] = {NS_FIELD_NAME, NS_FIELD_ADDRESS, NS_FIELD_FREE_TEXT,
                                    NS_FIELD_IDENTIFIER, NS_FIELD_PRIVATE_FLAG, NS_FIELD_GROUP_FLAG};

// Touches every byte a field claims, so that a field reaching past the block shows.
void readAll(vimbridge::FieldBytes field) {
    volatile unsigned char sum = 0;
    for (uint32_t k = 0; field && k < field.size; ++k) sum = sum + field.data[k];
    if (const char* text = vimbridge::fieldText(field)) sum = sum + static_cast<unsigned char>(std::strlen(text));
    (void)vimbridge::fieldValue32(field);
}

void readEntry(vimbridge::FieldBytes entryRecord) {
    for (uint32_t fieldId : plainFields) readAll(vimbridge::lookupField(entryRecord, fieldId));
    if (auto identifier = vimbridge::entryIdentifierOf(entryRecord)) (void)vimbridge::containerName(*identifier);
    (void)vimbridge::entryNameOf(entryRecord);
    (void)vimbridge::entryIsGroup(entryRecord);
    (void)vimbridge::isPrivateBook(entryRecord);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    vimbridge::FieldBytes block{data, static_cast<uint32_t>(size)};
    readEntry(block);
    vimbridge::FieldBytes nested = vimbridge::lookupField(block, NS_FIELD_ENTRY_RECORD);
    readAll(nested);
    readEntry(nested);
    return 0;
}
