#include "registry.h"

#include "boundary.h"

namespace mailmgr {

// Handles start well away from small numbers, so that a stray 1 or 2 is never one.
NSHANDLE nextHandle() {
    static NSHANDLE last = 0x10000;
    if (++last == 0) last = 0x10000;
    return last;
}

Registry& registry() {
    static Registry instance;
    return instance;
}

std::mutex& callLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace mailmgr
