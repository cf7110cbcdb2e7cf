// Subtrees are not offered: the whole book is always the current subtree, so setting one
// changes nothing and the current one is always the zero reference with an empty name.
#include "frame/boundary.h"

extern "C" VIM_EXPORT VimStatus VIMSETCURRENTSUBTREE(VimAddressBook*, VimReference, const char*) {
    return vimbridge::guarded([] { return VIM_SUCCESS; });
}

extern "C" VIM_EXPORT VimStatus VIMGETCURRENTSUBTREE(VimAddressBook*, VimReference* reference, uint16_t,
                                                     char* name) {
    return vimbridge::guarded([&] {
        if (reference == nullptr || name == nullptr) return VIM_BAD_PARAM;
        *reference = VimReference{0, 0};
        name[0] = '\0';
        return VIM_SUCCESS;
    });
}
