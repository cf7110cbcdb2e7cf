// A name-service entry a call opened (to read, to write, or new), closed whatever way the
// call leaves: with flag 0, discarding its changes, unless the call stored them.
#pragma once

#include "mailmgr.h"

namespace vimbridge {

class OpenedEntry {
public:
    OpenedEntry() = default;
    OpenedEntry(const OpenedEntry&) = delete;
    OpenedEntry& operator=(const OpenedEntry&) = delete;
    ~OpenedEntry() {
        if (handle_ != 0) NSCLOSEENTRY(handle_, 0);
    }

    NSHANDLE handle() const { return handle_; }
    // Where the opening call writes the handle.
    NSHANDLE* receiver() { return &handle_; }
    // Takes the opening call's result; after a failure there is nothing to close.
    bool opened(NSSTATUS result) {
        if (result != NS_SUCCESS) handle_ = 0;
        return result == NS_SUCCESS;
    }
    // Closes the entry with flag 1. When the name service refuses, the entry stays open and
    // is closed with flag 0 on the way out.
    bool store() {
        if (NSCLOSEENTRY(handle_, 1) != NS_SUCCESS) return false;
        handle_ = 0;
        return true;
    }

private:
    NSHANDLE handle_ = 0;
};

}  // namespace vimbridge
