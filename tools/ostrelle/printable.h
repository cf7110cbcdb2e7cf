// Texts from the mail system are outside input: before they reach the terminal, control
// characters are shown as '?', so that no name can move the cursor or change the screen.
#pragma once

#include <string>

namespace ostrelle {

std::string printable(const char* text);

}  // namespace ostrelle
