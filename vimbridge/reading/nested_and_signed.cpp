// VIMOPENNESTEDMESSAGE and VIMVERIFYMESSAGESIGNATURE: Simple MAPI knows neither messages
// carried inside messages nor signed ones, so neither is offered.
#include "frame/boundary.h"

extern "C" {

VIM_EXPORT VimStatus VIMOPENNESTEDMESSAGE(VimMessage*, VimReference, uint32_t, VimMessage**) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

VIM_EXPORT VimStatus VIMVERIFYMESSAGESIGNATURE(VimMessage*, uint16_t*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

}  // extern "C"
