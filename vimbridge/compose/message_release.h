// Releasing what a composed message owns, shared by closing and by a failed recipient
// addition, which empties the list.
#pragma once

#include "simplemapi.h"

namespace vimbridge {

// Releases every recipient's name, address and entry identifier, from the last entry to
// the first, then the array; leaves the message with no recipients.
void releaseRecipients(MapiMessage& message);

// Releases the composed form's MapiMessage and every block it points to. The attached
// files on disk are the client's and stay.
void releaseComposedContent(MapiMessage* message);

}  // namespace vimbridge
