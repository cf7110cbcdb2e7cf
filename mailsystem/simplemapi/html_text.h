// HTML-only mail read as text: the body rendered by libxml2's HTML parser, which knows
// entities, comments, scripts and broken markup as browsers do, never by stripping tags.
#pragma once

#include <string>

namespace simplemapi {

// A plain-text rendering of html (UTF-8 when charset is given, the document's own charset
// else): the text of the body, blocks and line breaks on lines of their own, list items
// marked "* ", a link's target after its text when the two differ; scripts, styles and
// the head left out. Never fails: what cannot be parsed renders as nothing.
std::string htmlText(const std::string& html, const char* charset);

}  // namespace simplemapi
