// Header values of the everyday kind read without GMime: most messages name their people
// as "Name <user@host>" or "user@host" and have a subject of plain ASCII words, and handing
// each of those to GMime costs more than all the rest of an envelope's reading. Anything
// else (quotes, comments, encoded words, groups, routes, bytes beyond ASCII) is not plain,
// and the caller gives it to GMime, which reads it exactly as before.
#pragma once

#include "mail_texts.h"

#include <optional>
#include <string_view>
#include <vector>

namespace simplemapi {

// The addresses of a list whose every item is "user@host" or "Words <user@host>" (words
// of letters and digits, one space apart); null when any item is anything else.
std::optional<std::vector<MailAddress>> plainAddressList(std::string_view value);

// Whether text reads as itself: printable ASCII with no encoded word in it.
bool isPlainText(std::string_view text);

}  // namespace simplemapi
