// The one guard every export runs its body through: nothing thrown inside ever crosses
// into the client; a failure to allocate becomes VIM_INSUFFICIENT_MEMORY, anything else
// VIM_FAILURE.
#pragma once

#include "vim.h"

#include <new>

namespace vimbridge {

template <typename Body>
VimStatus guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return VIM_INSUFFICIENT_MEMORY;
    } catch (...) {
        return VIM_FAILURE;
    }
}

}  // namespace vimbridge
