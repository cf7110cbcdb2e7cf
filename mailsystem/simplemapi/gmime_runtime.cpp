/*
 * Initialises GMime on the first call, while concurrent callers wait for it to finish.
 */
#include "gmime_runtime.h"

#include <mutex>

namespace simplemapi {

void ensureGMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace simplemapi
