#include "addressbook/entry_attributes.h"

#include "addressbook/attribute_element.h"
#include "addressbook/field_block.h"
#include "addressbook/name_service_list.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace vimbridge {

namespace {

constexpr uint32_t readOnly = 1;
constexpr size_t typeSize = sizeof(uint32_t);
constexpr size_t nameValueOffset = offsetof(VimName, value);
constexpr size_t addressValueOffset = offsetof(VimAddress, value);

// An entry open for this run of the reader, closed without storing when the run ends.
class OpenedEntry {
public:
    OpenedEntry() = default;
    OpenedEntry(const OpenedEntry&) = delete;
    OpenedEntry& operator=(const OpenedEntry&) = delete;
    ~OpenedEntry() {
        if (handle != 0) NSCLOSEENTRY(handle, 0);
    }
    NSHANDLE handle = 0;
};

// A text field of the open entry; null when it cannot be read.
const char* textField(NSHANDLE entry, uint32_t fieldId) {
    void* record = nullptr;
    if (NSGETONEFIELD(entry, fieldId, &record) != NS_SUCCESS) return nullptr;
    return fieldText(fieldRecordData(record));
}

std::optional<uint32_t> valueField(NSHANDLE entry, uint32_t fieldId) {
    void* record = nullptr;
    if (NSGETONEFIELD(entry, fieldId, &record) != NS_SUCCESS) return std::nullopt;
    return fieldValue32(fieldRecordData(record));
}

// A VimAddress holding the address text. Without one only the value is emptied.
VimStatus writeAddress(const VimAttributeDescriptor& descriptor, uint16_t element, NSHANDLE entry) {
    const char* address = textField(entry, NS_FIELD_ADDRESS);
    size_t textSize = address == nullptr ? 1 : std::strlen(address) + 1;
    if (VimStatus status = checkElementSize(descriptor, addressValueOffset + textSize)) return status;
    unsigned char* at = elementAt(descriptor, element);
    if (address == nullptr) {
        at[addressValueOffset] = '\0';
        return VIM_SUCCESS;
    }
    putValue32(at, VIM_TYPE_NAME);
    putText(at + addressValueOffset, address);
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
    const char* name = textField(entry, NS_FIELD_NAME);
    if (name == nullptr) return VIM_FAILURE;
    if (form == EntryForm::plain) return writeTextElement(descriptor, element, name);
    if (VimStatus status = checkElementSize(descriptor, nameValueOffset + std::strlen(name) + 1)) return status;
    putName(elementAt(descriptor, element), VIM_ADDRESS_TYPE_MAPI, name);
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
            const char* text = textField(opened, NS_FIELD_FREE_TEXT);
            return writeTextElement(descriptor, element, text == nullptr ? "" : text);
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
    if (NSOPENENTRY(book.nameServiceSession, entry.identifier, readOnly, &opened.handle) != NS_SUCCESS) {
        opened.handle = 0;
        return VIM_FAILURE;
    }
    for (uint16_t d = 0; d < descriptorCount; ++d)
        if (VimStatus status = writeEntryAttribute(descriptors[d], entry, opened.handle)) return status;
    return VIM_SUCCESS;
}

}  // namespace vimbridge
