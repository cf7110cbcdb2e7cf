// A message as the client shows it: what `read` prints of a received message and
// `show-extracted` of an extracted one, and its note text for the commands that quote it.
#pragma once

#include "vim.h"

#include <functional>
#include <string>
#include <string_view>

namespace ostrelle {

// The header (From, To, Cc, Received, Subject), the attachments' names, an empty line and
// the text, made safe for the terminal. Prints the error and gives 1 when a part cannot be
// read, else 0.
int printMessage(VimMessage* message);

// The recipients of one class as "Name <address>, ..."; empty when there are none.
VimStatus recipientsText(VimMessage* message, uint32_t recipientClass, std::string& text);

// Hands the note text to each piece by piece, as read; the status of the reading.
VimStatus forEachTextPiece(VimMessage* message, const std::function<void(std::string_view)>& each);

}  // namespace ostrelle
