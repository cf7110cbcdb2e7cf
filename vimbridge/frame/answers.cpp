// The exports that only answer.
#include "frame/boundary.h"

extern "C" {

// Sets nothing up, so VIMTERMINATE has nothing to undo.
VIM_EXPORT VimStatus VIMINITIALIZE(void) {
    return vimbridge::guarded([] { return VIM_SUCCESS; });
}

VIM_EXPORT VimStatus VIMTERMINATE(void) {
    return vimbridge::guarded([] { return VIM_SUCCESS; });
}

// Reads no argument and leaves the caller's text buffer untouched.
VIM_EXPORT VimStatus VIMSTATUSTEXT(VimSession*, VimStatus, uint16_t, char*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

}  // extern "C"
