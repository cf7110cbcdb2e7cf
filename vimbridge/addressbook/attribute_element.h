// Writing one attribute value into a client's descriptor: element index of the buffer, of
// the descriptor's element size, checked against what the value needs.
#pragma once

#include "vim.h"

#include <cstddef>
#include <cstdint>

namespace vimbridge {

// Start of element index: buffer + index × element size.
unsigned char* elementAt(const VimAttributeDescriptor& descriptor, uint16_t index);

// VIM_BUF_TOO_SMALL unless an element holds needed bytes.
inline VimStatus checkElementSize(const VimAttributeDescriptor& descriptor, size_t needed) {
    return descriptor.size < needed ? VIM_BUF_TOO_SMALL : VIM_SUCCESS;
}

// The text with its terminator at destination, which the caller has sized.
void putText(unsigned char* destination, const char* text);
// A 32-bit value in the host's order, at any alignment.
void putValue32(unsigned char* destination, uint32_t value);

// A text element with its terminator, or VIM_BUF_TOO_SMALL with nothing written.
VimStatus writeTextElement(const VimAttributeDescriptor& descriptor, uint16_t index, const char* text);
// A 32-bit element, or VIM_BUF_TOO_SMALL with nothing written.
VimStatus writeValueElement(const VimAttributeDescriptor& descriptor, uint16_t index, uint32_t value);

}  // namespace vimbridge
