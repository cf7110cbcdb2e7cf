// Named attributes are not offered: the three calls read none of their arguments.
#include "frame/boundary.h"

// The client's name buffer and counters are left unwritten, so the status is the only result to go
// by.
extern "C" VIM_EXPORT VimStatus VIMENUMERATEABENTRYATTRNAMES(VimAddressBook*, VimReference, const char*,
                                                             VimReference*, int32_t, uint16_t*, char*, uint16_t*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

// The descriptors keep what the client put in them, and null arguments get this same answer
// instead of VIM_BAD_PARAM.
extern "C" VIM_EXPORT VimStatus VIMGETABENTRYNAMEDATTRIBUTES(VimAddressBook*, VimReference, const char*, uint16_t,
                                                             const char* const*, VimAttributeDescriptor*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

// Refuses openly, unlike VIMSETCURRENTSUBTREE, which reports success for a call that changes
// nothing.
extern "C" VIM_EXPORT VimStatus VIMSETABENTRYNAMEDATTRIBUTES(VimAddressBook*, VimReference, const char*, uint16_t,
                                                             const char* const*, const VimAttributeDescriptor*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}
