#include "compose/grow_string.h"

#include "kernel.h"

#include <cstring>

namespace vimbridge {

uint32_t growString(char** field, size_t added) {
    size_t length = *field == nullptr ? 0 : std::strlen(*field);
    // added includes the terminator, so the grown string holds length + added - 1 characters.
    if (added == 0 || added - 1 > longestNoteText || length > longestNoteText - (added - 1))
        return growFailed;
    void* grown = *field == nullptr ? KernelAlloc(added) : KernelRealloc(*field, length + added);
    if (grown == nullptr) return growFailed;
    *field = static_cast<char*>(grown);
    return static_cast<uint32_t>(length);
}

}  // namespace vimbridge
