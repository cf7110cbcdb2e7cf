// GMime set up once per process, and owning pointers for its reference-counted objects.
#pragma once

#include <gmime/gmime.h>

#include <memory>

namespace simplemapi {

void ensureGMime();

struct GObjectRelease {
    void operator()(gpointer object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectRelease>;

}  // namespace simplemapi
