/*
 * Stores texts and 32-bit values in a client's buffer, seen as an array of equal elements. The
 * write functions check the element size before they compute an address and copy; the put
 * functions copy unchecked.
 */
#include "addressbook/attribute_element.h"

#include "frame/strings.h"

#include <cstring>

namespace vimbridge {

unsigned char* elementAt(const VimAttributeDescriptor& descriptor, uint16_t index) {
    // Widening index first makes the product at least size_t wide; index 3 with size 64 gives byte
    // 192.
    return static_cast<unsigned char*>(descriptor.buffer) + size_t{index} * descriptor.size;
}

void putText(unsigned char* destination, const char* text) {
    copyString(reinterpret_cast<char*>(destination), text);
}

void putValue32(unsigned char* destination, uint32_t value) {
    std::memcpy(destination, &value, sizeof value);
}

VimStatus writeTextElement(const VimAttributeDescriptor& descriptor, uint16_t index, const char* text) {
    // The terminator counts: "abc" needs an element of 4 bytes.
    if (VimStatus status = checkElementSize(descriptor, std::strlen(text) + 1)) return status;
    putText(elementAt(descriptor, index), text);
    return VIM_SUCCESS;
}

VimStatus writeValueElement(const VimAttributeDescriptor& descriptor, uint16_t index, uint32_t value) {
    if (VimStatus status = checkElementSize(descriptor, sizeof value)) return status;
    putValue32(elementAt(descriptor, index), value);
    return VIM_SUCCESS;
}

}  // namespace vimbridge
