// The one guard every export runs through: nothing thrown inside leaves the library.
#pragma once

#include "failure.h"

#include <new>

namespace simplemapi {

template <class Body>
ULONG guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const Failure& failure) {
        return failure.result;
    } catch (const std::bad_alloc&) {
        return MAPI_E_INSUFFICIENT_MEMORY;
    } catch (...) {
        return MAPI_E_FAILURE;
    }
}

}  // namespace simplemapi
