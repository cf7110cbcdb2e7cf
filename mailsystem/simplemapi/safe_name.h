// File names for attachments written to disk. An attachment's name comes from a message,
// that is from anyone: it may hold a path, "..", control characters or nothing at all.
#pragma once

#include <optional>
#include <string>

namespace simplemapi {

// A single path component made from name: only the part after its last '/' or '\',
// control characters and '.' runs that could climb turned into '_', no leading dot, cut to
// a length every file system takes; "attachment" when nothing usable is left.
std::string safeFileName(const std::optional<std::string>& name);

// The n-th alternative to a safe name that is taken: "report (n).pdf" for "report.pdf".
std::string numberedFileName(const std::string& safeName, unsigned n);

}  // namespace simplemapi
