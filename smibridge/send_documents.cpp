// SMISENDDOCUMENTS: not offered.
#include "smi.h"

extern "C" {

SMI_EXPORT SmiStatus SMISENDDOCUMENTS(uint32_t, const char*, const char*, const char*, uint32_t) {
    return SMI_NOT_SUPPORTED;
}

}  // extern "C"
