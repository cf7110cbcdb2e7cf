// Name-service lists as the address-book calls move them.
#pragma once

#include "mailmgr.h"

#include <cstdint>

namespace vimbridge {

// A list this call opened, closed whatever way the call leaves.
class OpenedList {
public:
    OpenedList() = default;
    OpenedList(const OpenedList&) = delete;
    OpenedList& operator=(const OpenedList&) = delete;
    ~OpenedList();

    NSHANDLE handle() const { return handle_; }
    // Where the opening call writes the handle.
    NSHANDLE* receiver() { return &handle_; }
    // Takes the opening call's result; after a failure there is nothing to close.
    bool opened(NSSTATUS result) {
        if (result != NS_SUCCESS) handle_ = 0;
        return result == NS_SUCCESS;
    }
    // Closes the list before the call ends.
    void close();

private:
    NSHANDLE handle_ = 0;
};

NSSTATUS placeBeforeFirst(NSHANDLE list);
NSSTATUS placeAfterLast(NSHANDLE list);

// A move that succeeded or ran into an end of the list, which is no failure.
inline bool isMoveResult(NSSTATUS result) { return result == NS_SUCCESS || result == NS_END_OF_LIST; }

}  // namespace vimbridge
