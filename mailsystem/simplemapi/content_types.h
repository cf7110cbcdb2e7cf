// Content types of attachments, from the freedesktop.org MIME database (shared-mime-info)
// through GLib: the type a file going out is sent as, and the file-name extension that
// a part coming in without a name is given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace simplemapi {

// The MIME type that an attachment's name and first bytes say together, as GLib guesses
// it; "application/octet-stream" when neither says anything.
std::string attachmentType(const std::string& name, std::string_view firstBytes);

// The usual extension (without the dot) of files of mimeType, aliases resolved: the
// database's "*.ext" pattern of the greatest weight. Null when the type has none.
std::optional<std::string> usualExtension(const std::string& mimeType);

}  // namespace simplemapi
