// The places attached files take in a note text. A composing client leaves one character
// (a blank) in the note text where each file belongs and names it by the file's nPosition;
// the attachment stands in for that character, so the character is not sent as text.
#pragma once

#include "simplemapi.h"

#include <string>

namespace simplemapi {

// The position of a file that has no place in the note text.
inline constexpr ULONG notPlaced = ~ULONG{0};

// noteText without the character at each file's nPosition. A position of notPlaced or one
// past the end of the text takes nothing away; files sharing a position take away one
// character. files may be null when fileCount is 0.
std::string withoutAttachmentPlaces(const std::string& noteText, const MapiFileDesc* files, ULONG fileCount);

}  // namespace simplemapi
