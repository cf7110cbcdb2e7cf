// A message read from the mail system, released through MAPIFreeBuffer when done with.
#pragma once

#include "simplemapi.h"

#include <memory>

namespace vimbridge {

struct MapiBufferRelease {
    void operator()(MapiMessage* message) const { MAPIFreeBuffer(message); }
};
using MapiMessageHold = std::unique_ptr<MapiMessage, MapiBufferRelease>;

}  // namespace vimbridge
