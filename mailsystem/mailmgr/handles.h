// Tables of the handles the name service hands out. Handles are 32-bit, never 0, drawn
// from one counter for every kind, so a handle of one kind is never taken for another and
// a closed handle is not given out again.
#pragma once

#include "mailmgr.h"

#include <map>
#include <memory>

namespace mailmgr {

NSHANDLE nextHandle();

template <typename Item>
class HandleTable {
public:
    NSHANDLE add(std::unique_ptr<Item> item) {
        const NSHANDLE handle = nextHandle();
        items_.emplace(handle, std::move(item));
        return handle;
    }
    // Null for 0, a closed handle, or a handle of another kind.
    Item* find(NSHANDLE handle) const {
        auto found = items_.find(handle);
        return found == items_.end() ? nullptr : found->second.get();
    }
    bool remove(NSHANDLE handle) { return items_.erase(handle) != 0; }

private:
    std::map<NSHANDLE, std::unique_ptr<Item>> items_;
};

}  // namespace mailmgr
