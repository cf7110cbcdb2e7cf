#include "addressbook/attribute_writer.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace vimbridge {

namespace {

// A text stored with its terminator, which the name service counts in the size.
VimStatus setText(NSHANDLE entry, uint32_t fieldId, const char* text, size_t length) {
    const std::string stored(text, length);
    const auto size = static_cast<uint32_t>(stored.size() + 1);
    return NSSETONEFIELD(entry, fieldId, size, stored.c_str()) == NS_SUCCESS ? VIM_SUCCESS : VIM_FAILURE;
}

VimStatus setText(NSHANDLE entry, uint32_t fieldId, const void* buffer) {
    const auto* text = static_cast<const char*>(buffer);
    return setText(entry, fieldId, text, std::strlen(text));
}

// The value of a VimAddress ends at its terminator or at the end of the record's field.
VimStatus setAddress(NSHANDLE entry, const void* buffer) {
    const char* value = static_cast<const char*>(buffer) + offsetof(VimAddress, value);
    return setText(entry, NS_FIELD_ADDRESS, value, strnlen(value, sizeof(VimAddress::value)));
}

}  // namespace

VimStatus writeEntryAttribute(NSHANDLE entry, const VimAttributeDescriptor& descriptor, WriteCall call) {
    switch (descriptor.selector) {
        case VIM_AB_ATTR_ADDRESS: return setAddress(entry, descriptor.buffer);
        case VIM_AB_ATTR_FREE_TEXT: return setText(entry, NS_FIELD_FREE_TEXT, descriptor.buffer);
        case VIM_AB_ATTR_NAME:
        case VIM_AB_ATTR_NAME_73: return setText(entry, NS_FIELD_NAME, descriptor.buffer);
        case VIM_AB_ATTR_EMPTY_NAME: return VIM_NOT_SUPPORTED;
        case VIM_AB_ATTR_32:
        case VIM_AB_ATTR_43:
        case VIM_AB_ATTR_50: return call == WriteCall::creation ? VIM_UNSUPPORTED_TYPE : VIM_NOT_SUPPORTED;
        default: return VIM_INVALID_SELECTOR;
    }
}

}  // namespace vimbridge
