#include "addressbook/entry_attributes.h"

#include "addressbook/attribute_element.h"
#include "addressbook/field_block.h"
#include "addressbook/name_service_list.h"
#include "addressbook/opened_entry.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

namespace vimbridge {

namespace {

constexpr uint32_t readOnly = 1;
constexpr size_t typeSize = sizeof(uint32_t);
constexpr size_t nameValueOffset = offsetof(VimName, value);
constexpr size_t addressValueOffset = offsetof(VimAddress, value);

// The longest text a VIM record's field holds, its terminator not counted. The name service
// keeps longer texts; they are cut on the way out, so that one long entry never makes a
// listing fail for a client whose elements are as large as the records' fields.
constexpr size_t longestFieldText = sizeof(VimName::value) - 1;
static_assert(sizeof(VimAddress::value) == sizeof(VimName::value));

bool isUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text cut to longestFieldText bytes, never inside a UTF-8 sequence.
std::string cutToField(const char* text) {
    size_t length = strnlen(text, longestFieldText + 1);
    if (length <= longestFieldText) return std::string(text, length);
    length = longestFieldText;
    while (length > 0 && isUtf8Continuation(text[length])) --length;
    return std::string(text, length);
}

// A text field of the open entry, cut to what a VIM field holds; none when it cannot be
// read.
std::optional<std::string> textField(NSHANDLE entry, uint32_t fieldId) {
    void* record = nullptr;
    if (NSGETONEFIELD(entry, fieldId, &record) != NS_SUCCESS) return std::nullopt;
    const char* text = fieldText(fieldRecordData(record));
    if (text == nullptr) return std::nullopt;
    return cutToField(text);
}

std::optional<uint32_t> valueField(NSHANDLE entry, uint32_t fieldId) {
    void* record = nullptr;
    if (NSGETONEFIELD(entry, fieldId, &record) != NS_SUCCESS) return std::nullopt;
    return fieldValue32(fieldRecordData(record));
}

// A VimAddress holding the address text. Without one only the value is emptied.
VimStatus writeAddress(const VimAttributeDescriptor& descriptor, uint16_t element, NSHANDLE entry) {
    std::optional<std::string> address = textField(entry, NS_FIELD_ADDRESS);
    size_t textSize = address ? address->size() + 1 : 1;
    if (VimStatus status = checkElementSize(descriptor, addressValueOffset + textSize)) return status;
    unsigned char* at = elementAt(descriptor, element);
    if (!address) {
        at[addressValueOffset] = '\0';
        return VIM_SUCCESS;
    }
    putValue32(at, VIM_TYPE_NAME);
    putText(at + addressValueOffset, address->c_str());
    return VIM_SUCCESS;
}

// A VimName of the given address type and name, written as far as its name's terminator.
void putName(unsigned char* at, const char* addressType, const char* name) {
    putValue32(at, VIM_TYPE_NAME);
    putText(at + typeSize, addressType);
    putText(at + nameValueOffset, name);
}

VimStatus writeEmptyName(const VimAttributeDescriptor& descriptor, uint16_t element) {
    if (VimStatus status = checkElementSize(descriptor, nameValueOffset + 1)) return status;
    putName(elementAt(descriptor, element), "", "");
    return VIM_SUCCESS;
}

VimStatus writeEntryName(const VimAttributeDescriptor& descriptor, uint16_t element, NSHANDLE entry,
                         EntryForm form) {
    std::optional<std::string> name = textField(entry, NS_FIELD_NAME);
    if (!name) return VIM_FAILURE;
    if (form == EntryForm::plain) return writeTextElement(descriptor, element, name->c_str());
    if (VimStatus status = checkElementSize(descriptor, nameValueOffset + name->size() + 1)) return status;
    putName(elementAt(descriptor, element), VIM_ADDRESS_TYPE_MAPI, name->c_str());
    return VIM_SUCCESS;
}

VimStatus writeEntryType(const VimAttributeDescriptor& descriptor, uint16_t element, NSHANDLE entry) {
    std::optional<uint32_t> groupFlag = valueField(entry, NS_FIELD_GROUP_FLAG);
    if (!groupFlag) return VIM_FAILURE;
    return writeValueElement(descriptor, element, *groupFlag != 0 ? VIM_AB_ENTRY_GROUP : VIM_AB_ENTRY_USER);
}

VimStatus writeReference(const VimAttributeDescriptor& descriptor, uint16_t element, const VimReference& reference) {
    if (VimStatus status = checkElementSize(descriptor, sizeof reference)) return status;
    std::memcpy(elementAt(descriptor, element), &reference, sizeof reference);
    return VIM_SUCCESS;
}

// Counts the list's entries by moving from its start to its end, then puts the list back
// where it stood, so that an enumeration reading it goes on undisturbed.
VimStatus writeEntryCount(const VimAttributeDescriptor& descriptor, uint16_t element, NSHANDLE list) {
    if (VimStatus status = checkElementSize(descriptor, sizeof(uint32_t))) return status;
    uint32_t token = 0;
    if (NSSAVELISTPOS(list, &token) != NS_SUCCESS) return VIM_FAILURE;
    int32_t moved = 0;
    bool counted = placeBeforeFirst(list) == NS_SUCCESS && isMoveResult(NSLISTSEEK(list, NS_SEEK_TO_END, &moved));
    NSRESTORELISTPOS(list, token);
    if (!counted) return VIM_FAILURE;
    putValue32(elementAt(descriptor, element), static_cast<uint32_t>(moved));
    return VIM_SUCCESS;
}

VimStatus writeEntryAttribute(const VimAttributeDescriptor& descriptor, const EntryToRead& entry, NSHANDLE opened) {
    if (descriptor.buffer == nullptr) return VIM_BAD_PARAM;
    const uint16_t element = entry.element;
    switch (descriptor.selector) {
        case VIM_AB_ATTR_ADDRESS: return writeAddress(descriptor, element, opened);
        case VIM_AB_ATTR_EMPTY_NAME: return writeEmptyName(descriptor, element);
        case VIM_AB_ATTR_FREE_TEXT: {
            std::optional<std::string> text = textField(opened, NS_FIELD_FREE_TEXT);
            return writeTextElement(descriptor, element, text ? text->c_str() : "");
        }
        case VIM_AB_ATTR_32:
        case VIM_AB_ATTR_43:
        case VIM_AB_ATTR_50: return VIM_NOT_SUPPORTED;
        case VIM_AB_ATTR_NAME:
        case VIM_AB_ATTR_NAME_73: return writeEntryName(descriptor, element, opened, entry.form);
        case VIM_AB_ATTR_REFERENCE: return writeReference(descriptor, element, *entry.reference);
        case VIM_AB_ATTR_TYPE: return writeEntryType(descriptor, element, opened);
        case VIM_AB_ATTR_REFERENCE_VALUE: return writeValueElement(descriptor, element, entry.reference->index);
        case VIM_AB_ATTR_ENTRY_COUNT: return writeEntryCount(descriptor, element, entry.list);
        default: return VIM_INVALID_SELECTOR;
    }
}

}  // namespace

VimStatus readEntryAttributes(const VimAddressBook& book, const EntryToRead& entry,
                              const VimAttributeDescriptor* descriptors, uint16_t descriptorCount) {
    OpenedEntry opened;
    if (!opened.opened(NSOPENENTRY(book.nameServiceSession, entry.identifier, readOnly, opened.receiver())))
        return VIM_FAILURE;
    for (uint16_t d = 0; d < descriptorCount; ++d)
        if (VimStatus status = writeEntryAttribute(descriptors[d], entry, opened.handle())) return status;
    return VIM_SUCCESS;
}

}  // namespace vimbridge
