// File names for attachments written to disk. An attachment's name comes from a message,
// that is from anyone: it may hold a path, "..", control characters, a leading dot that
// would make it a start-up file (.profile, .forward) or nothing at all. Simple MAPI and the
// client both name files with these rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace files {

// A single path component made from name: only the part after its last '/' or '\',
// control characters and '.' runs that could climb turned into '_', no leading dot, cut to
// a length every file system takes; "attachment" when nothing usable is left.
std::string safeFileName(const std::optional<std::string>& name);

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
void cutUtf8(std::string& text, size_t limit);

// The n-th alternative to a safe name that is taken: "report (n).pdf" for "report.pdf"
// (n 0: the name itself), the stem shortened (never splitting a UTF-8 sequence) so that the whole stays within
// limit bytes.
std::string numberedFileName(const std::string& safeName, unsigned n, size_t limit);

}  // namespace files
