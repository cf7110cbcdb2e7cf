// The exports that only answer.
#include "frame/boundary.h"

extern "C" {

VIM_EXPORT VimStatus VIMINITIALIZE(void) { return VIM_SUCCESS; }

VIM_EXPORT VimStatus VIMTERMINATE(void) { return VIM_SUCCESS; }

VIM_EXPORT VimStatus VIMSTATUSTEXT(const void*, uint32_t, const void*, uint16_t, void*) {
    return VIM_NOT_SUPPORTED;
}

}  // extern "C"
