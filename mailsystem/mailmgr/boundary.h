// The one guard every export runs its body through: the call is journaled, a fault the
// test hooks have made due is returned without acting, and nothing thrown inside crosses
// into the caller. One lock serialises the calls, as the tables are shared.
#pragma once

#include "mailhooks.h"
#include "mailmgr.h"

#include <initializer_list>
#include <mutex>
#include <new>

namespace mailmgr {

std::mutex& callLock();

template <typename Body>
NSSTATUS guarded(const char* call, std::initializer_list<uint64_t> args, const char* text,
                 Body&& body) noexcept {
    try {
        std::lock_guard guard(callLock());
        if (auto fault = mailhooks::enter(call, args, text)) return *fault;
        return body();
    } catch (const std::bad_alloc&) {
        return NS_OUT_OF_MEMORY;
    } catch (...) {
        return NS_FAILURE;
    }
}

template <typename Body>
NSSTATUS guarded(const char* call, std::initializer_list<uint64_t> args, Body&& body) noexcept {
    return guarded(call, args, nullptr, static_cast<Body&&>(body));
}

inline uint64_t pointerArg(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace mailmgr
