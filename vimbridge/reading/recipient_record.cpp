/*
 * Fills a client's VimRecipient field by field through byte offsets, numbers by storeValue and
 * texts by writeText, so that no step needs the record to be aligned.
 */
#include "reading/recipient_record.h"

#include <cstddef>

namespace vimbridge {

namespace {

constexpr size_t nameField = offsetof(VimRecipient, name);
constexpr size_t addressField = offsetof(VimRecipient, address);

// Copies at most capacity - 1 characters of text and a terminator; nothing after it.
void writeText(unsigned char* field, const char* text, size_t capacity) {
    // With a capacity of 1024, a text of 1500 characters gives length 1023, and the terminator
    // lands on the field's last byte.
    size_t length = text == nullptr ? 0 : strnlen(text, capacity - 1);
    // A null text has length 0 and must not reach memcpy, which forbids null even for zero bytes.
    if (length > 0) std::memcpy(field, text, length);
    field[length] = '\0';
}

}  // namespace

void writeRecipient(void* record, const MapiRecipDesc* person) {
    auto* bytes = static_cast<unsigned char*>(record);
    const char* name = person == nullptr ? nullptr : person->lpszName;
    const char* address = person == nullptr ? nullptr : person->lpszAddress;
    storeValue(bytes + offsetof(VimRecipient, type), uint32_t{VIM_TYPE_RECIPIENT});
    storeValue(bytes + nameField + offsetof(VimName, type), uint32_t{VIM_TYPE_NAME});
    writeText(bytes + nameField + offsetof(VimName, addressType), VIM_ADDRESS_TYPE_MAPI,
              sizeof(VimName::addressType));
    writeText(bytes + nameField + offsetof(VimName, value), name, sizeof(VimName::value));
    storeValue(bytes + addressField + offsetof(VimAddress, type), uint32_t{VIM_TYPE_NAME});
    writeText(bytes + addressField + offsetof(VimAddress, value), address, sizeof(VimAddress::value));
}

}  // namespace vimbridge
