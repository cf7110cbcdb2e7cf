/*
 * Marks the positions to drop first and copies the other characters afterwards, so that each
 * nPosition keeps meaning the original text: "a b c" with files at 1 and 3 gives "abc".
 */
#include "attachment_places.h"

#include <vector>

namespace simplemapi {

std::string withoutAttachmentPlaces(const std::string& noteText, const MapiFileDesc* files, ULONG fileCount) {
    std::vector<bool> placed(noteText.size(), false);
    for (ULONG i = 0; i < fileCount; ++i) {
        ULONG position = files[i].nPosition;
        if (position != notPlaced && position < noteText.size()) placed[position] = true;
    }
    std::string text;
    text.reserve(noteText.size());
    for (size_t i = 0; i < noteText.size(); ++i)
        if (!placed[i]) text += noteText[i];
    return text;
}

}  // namespace simplemapi
