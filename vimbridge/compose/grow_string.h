// Growing the note text of a composed message in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vimbridge {

// The note text's lengths are 16-bit: it never holds more characters than this.
constexpr size_t longestNoteText = UINT16_MAX;

// growString's answer when it could not grow the string.
constexpr uint32_t growFailed = UINT32_MAX;

// Makes room for added bytes (new characters and their terminator) at the end of the
// string in field. A null field gets a zero-filled block of added bytes and the answer 0;
// otherwise the block is reallocated to its string length + added bytes (the new bytes
// are not zero-filled) and the answer is that old length, where the new data goes. When
// memory runs out, or the string would grow past longestNoteText characters, the answer
// is growFailed and field is left as it was.
uint32_t growString(char** field, size_t added);

}  // namespace vimbridge
