// Reading one bracketed field of an extracted-message file: an address or a display name.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vimbridge {

// What may follow a field's closing bracket: a blank or a line end, and after the second
// field of a To or Cc entry also a comma and a line end (the writer's list of entries).
enum class FieldEnd { blankOrLineEnd, listEntry };

// Reads "<text>" or "(text)" and the character (or comma and line end) after it into
// buffer, of room bytes: 0 when a text of at most room - 1 characters was read and
// terminated, non-zero when the field is missing, unterminated, too long or wrongly
// followed. The text may hold any character but its closing bracket and the line end.
int readBracketed(std::FILE* file, char* buffer, size_t room, FieldEnd end);

}  // namespace vimbridge
