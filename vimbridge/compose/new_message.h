// A message being made by a call for its client (a derived or a reopened message): until
// the call keeps it, leaving the call releases it whole and nulls the client's handle, so
// that a failure leaves nothing behind.
#pragma once

#include "vim.h"

namespace vimbridge {

class NewMessage {
public:
    explicit NewMessage(VimMessage** handle) : client_(handle) {}
    NewMessage(const NewMessage&) = delete;
    NewMessage& operator=(const NewMessage&) = delete;
    ~NewMessage() {
        if (handle_ != nullptr) {
            VIMCLOSEMESSAGE(*handle_);
            *handle_ = nullptr;
        }
    }
    // Creates the message under session; any status but VIM_SUCCESS is VIMCREATEMESSAGE's,
    // which leaves nothing to release.
    VimStatus create(VimSession* session) {
        VimStatus status = VIMCREATEMESSAGE(session, VIM_TYPE_MAIL, client_);
        if (status == VIM_SUCCESS) handle_ = client_;
        return status;
    }
    VimMessage& get() const { return **handle_; }
    // Hands the message to the client: it is no longer released here.
    VimStatus keep() {
        handle_ = nullptr;
        return VIM_SUCCESS;
    }

private:
    VimMessage** client_;
    VimMessage** handle_ = nullptr;  // the client's handle once there is a message to release
};

}  // namespace vimbridge
