/*
 * Stateless string helpers that allocate nothing and work directly on the caller's buffers, which
 * must not overlap in the copies because both use memcpy.
 */
#include "frame/strings.h"

#include <cstring>

namespace vimbridge {

char* copyBounded(char* destination, const char* source, size_t limit) {
    if (destination == nullptr || limit == 0) return destination;
    if (source == nullptr) {
        destination[0] = '\0';
        return destination;
    }
    size_t copied = strnlen(source, limit);
    std::memcpy(destination, source, copied);
    // With limit 8, "abc" gives copied 3 and five zero bytes; with limit 3 it gives none.
    std::memset(destination + copied, 0, limit - copied);
    return destination;
}

char* copyString(char* destination, const char* source) {
    if (destination == nullptr) return destination;
    if (source == nullptr) {
        destination[0] = '\0';
        return destination;
    }
    std::memcpy(destination, source, std::strlen(source) + 1);
    return destination;
}

uint16_t stringLength(const char* text) {
    if (text == nullptr) return 0;
    // The loop tests the limit first, so text[65535] is never read and length cannot wrap to 0.
    uint16_t length = 0;
    while (length < UINT16_MAX && text[length] != '\0') ++length;
    return length;
}

}  // namespace vimbridge
