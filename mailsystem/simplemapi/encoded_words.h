// Debian's GMime 3.2 decodes a run of adjacent base64 encoded words of one charset by
// decoding their joined texts as one: padding inside the run ends it, so
// "=?UTF-8?B?w5xiZXI=?= =?UTF-8?B?IGxhbmc=?=" gives "Über" instead of "Über lang", and a
// subject GMime itself folded into many words loses all but the first. Each word alone
// decodes right, so before GMime sees a header value, every such run is made one word.
#pragma once

#include <string>
#include <string_view>

namespace simplemapi {

// value with each run of adjacent encoded words (blanks and line breaks between them only)
// of one charset replaced by a single base64 word of that charset holding the words'
// decoded bytes joined, so that a character split across two words survives. Charsets
// are converted later, by GMime; words of other charsets and all other text stay as given.
std::string joinedEncodedWords(std::string_view value);

}  // namespace simplemapi
