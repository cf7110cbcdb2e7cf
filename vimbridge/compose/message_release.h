// Releasing what a message owns: the composed form's blocks, shared by closing and by a
// failed recipient addition, which empties the list; the read form's copy, shared by
// closing and by an opening that cannot hand the message out.
#pragma once

#include "simplemapi.h"

namespace vimbridge {

// Releases every recipient's name, address and entry identifier, from the last entry to
// the first, then the array; leaves the message with no recipients.
void releaseRecipients(MapiMessage& message);

// Releases the composed form's MapiMessage and every block it points to. The attached
// files on disk are the client's and stay.
void releaseComposedContent(MapiMessage* message);

// Releases the read form's MapiMessage through Simple MAPI after deleting the temporary
// files it wrote the attachments to: they exist exactly as long as the message, and go
// before the record that names them.
void releaseReadContent(MapiMessage* message);

}  // namespace vimbridge
