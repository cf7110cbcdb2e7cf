// A message's items: the note text (kind 1, index 0), then one file item per attachment
// (kind 2, index 0 to nFileCount - 1).
#pragma once

#include "compose/letter_case.h"
#include "simplemapi.h"
#include "vim.h"

namespace vimbridge {

constexpr uint32_t textItemKind = 1;
constexpr uint32_t fileItemKind = 2;

inline bool isTextItem(const VimReference& item) { return item.kind == textItemKind && item.index == 0; }

inline bool isFileItem(const VimReference& item, const MapiMessage& message) {
    return item.kind == fileItemKind && item.index < message.nFileCount;
}

// The two names the note text is delivered under, both as the mail system holds it.
inline bool isTextTypeName(const char* type) {
    return equalsIgnoringLetterCase(type, VIM_TYPE_TEXT) || equalsIgnoringLetterCase(type, VIM_TYPE_UNWRAPPED_TEXT);
}

}  // namespace vimbridge
