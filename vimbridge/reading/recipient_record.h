// Writing a person of the mail system (sender or recipient) into a client's VimRecipient.
#pragma once

#include "simplemapi.h"
#include "vim.h"

#include <cstddef>
#include <cstring>

namespace vimbridge {

// Stores value at a client address that need not be aligned for it.
template <typename Value>
void storeValue(void* at, Value value) {
    std::memcpy(at, &value, sizeof value);
}

// Writes person as a VimRecipient at record, which need not be aligned: the types, "MAPI"
// as the address type, the display name and the address, each cut to the 1023 characters a
// field holds. Only the texts and their terminators are written; a null person, name or
// address gives empty texts.
void writeRecipient(void* record, const MapiRecipDesc* person);

}  // namespace vimbridge
