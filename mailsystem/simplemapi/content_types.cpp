/*
 * Maps in both directions between files and MIME types. The type of an attachment is GLib's guess
 * from name and content; the extension for a type comes from a map of the database's patterns.
 * That map is read once, on first use, and kept for the life of the process, so later changes to
 * the database are not seen. Pattern files that cannot be opened add nothing.
 */
#include "content_types.h"

#include <gio/gio.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

namespace simplemapi {

namespace {

constexpr const char* kUnknownType = "application/octet-stream";
// Where update-mime-database writes the patterns of the installed database.
constexpr const char* kGlobFiles[] = {"/usr/local/share/mime/globs2", "/usr/share/mime/globs2"};

struct Pattern {
    int weight = 0;
    std::string extension;
};

// Lets through only extensions with no further dot or wildcard: "png" passes, "tar.gz" and "[ch]"
// do not.
bool isPlainExtension(std::string_view text) {
    return !text.empty() && text.size() <= 16 &&
           std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isalnum(c) || c == '-' || c == '_'; });
}

// Lines "weight:type:*.ext[:flags]"; the first pattern of the greatest weight counts.
void readGlobs(const char* path, std::map<std::string, Pattern, std::less<>>& patterns) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.front() == '#') continue;
        size_t first = line.find(':');
        // Without a first colon npos carries over, so the one test below covers both.
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        // For "50:image/png:*.png:cs" the weight is 50, the type image/png and the extension
        // "png"; the flags are cut off at the next colon.
        std::string_view glob = std::string_view(line).substr(second + 1);
        glob = glob.substr(0, glob.find(':'));
        if (!glob.starts_with("*.") || !isPlainExtension(glob.substr(2))) continue;
        int weight = std::atoi(line.substr(0, first).c_str());
        auto [found, added] = patterns.try_emplace(line.substr(first + 1, second - first - 1),
                                                   Pattern{weight, std::string(glob.substr(2))});
        // Strictly greater, so on equal weights the pattern read first stays, also across files:
        // one from /usr/local/share wins over one from /usr/share.
        if (!added && weight > found->second.weight) found->second = Pattern{weight, std::string(glob.substr(2))};
    }
}

const std::map<std::string, Pattern, std::less<>>& globPatterns() {
    static const auto patterns = [] {
        std::map<std::string, Pattern, std::less<>> read;
        for (const char* path : kGlobFiles) readGlobs(path, read);
        return read;
    }();
    return patterns;
}

struct GFreeText {
    void operator()(gchar* text) const noexcept { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeText>;

}  // namespace

std::string attachmentType(const std::string& name, std::string_view firstBytes) {
    // GLib requires no certainty here: the guess is used whatever this is set to.
    gboolean uncertain = FALSE;
    GText guessed(g_content_type_guess(name.empty() ? nullptr : name.c_str(),
                                       reinterpret_cast<const guchar*>(firstBytes.data()), firstBytes.size(),
                                       &uncertain));
    if (!guessed) return kUnknownType;
    GText type(g_content_type_get_mime_type(guessed.get()));
    // GLib has a type of its own for empty files, application/x-zerosize; it is sent as the
    // unknown type instead.
    if (!type || g_content_type_is_unknown(guessed.get()) ||
        g_strcmp0(type.get(), "application/x-zerosize") == 0)
        return kUnknownType;
    return type.get();
}

std::optional<std::string> usualExtension(const std::string& mimeType) {
    // Turns an alias into the canonical name before the lookup. If GLib gives nothing, the type is
    // looked up as it was passed in.
    GText canonical(g_content_type_from_mime_type(mimeType.c_str()));
    GText type(canonical ? g_content_type_get_mime_type(canonical.get()) : nullptr);
    const auto& patterns = globPatterns();
    auto found = patterns.find(type ? std::string_view(type.get()) : std::string_view(mimeType));
    if (found == patterns.end()) return std::nullopt;
    return found->second.extension;
}

}  // namespace simplemapi
