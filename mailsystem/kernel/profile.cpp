// The private-profile reader: one value of an INI file in the user's profile folder.
#include "kernel.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view blanks = " \t\r\n";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
// A profile holds a few lines; anything larger is not one, and is not read into memory.
constexpr size_t maxProfileSize = 1 << 20;

std::string_view trimmed(std::string_view text) {
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

const char* nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

// Only a bare file name is looked for, so a caller's name can never reach another folder.
bool isBareFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

std::optional<std::string> profileFolder() {
    if (const char* folder = nonEmptyEnvironment("OSTRELLE_PROFILE_DIR")) return std::string(folder);
    if (const char* config = nonEmptyEnvironment("XDG_CONFIG_HOME")) return std::string(config) + "/ostrelle";
    if (const char* home = nonEmptyEnvironment("HOME")) return std::string(home) + "/.config/ostrelle";
    return std::nullopt;
}

// "[name]" gives name; anything else is no section line.
std::optional<std::string_view> sectionName(std::string_view line) {
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimmed(line.substr(1, close - 1));
}

// The value of the first line "key = value" under a section of that name.
std::optional<std::string> findValue(std::istream& file, std::string_view section, std::string_view key) {
    std::string line;
    bool inSection = false;
    bool firstLine = true;
    while (std::getline(file, line)) {
        std::string_view text = line;
        if (firstLine && text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
        firstLine = false;
        text = trimmed(text);
        if (text.empty() || text.front() == ';') continue;
        if (auto name = sectionName(text)) {
            inSection = equalIgnoringCase(*name, section);
            continue;
        }
        size_t equals = text.find('=');
        if (!inSection || equals == std::string_view::npos) continue;
        if (equalIgnoringCase(trimmed(text.substr(0, equals)), key))
            return std::string(trimmed(text.substr(equals + 1)));
    }
    return std::nullopt;
}

// The whole of a regular file of at most maxProfileSize bytes. A FIFO, a device or a
// larger file is no profile: opening does not wait for a writer, and nothing is read.
std::optional<std::string> readSmallFile(const std::string& path) {
    files::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status;
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<uint64_t>(status.st_size) > maxProfileSize)
        return std::nullopt;
    std::string text(maxProfileSize + 1, '\0');
    size_t used = 0;
    while (used < text.size()) {
        ssize_t got = ::read(file.get(), text.data() + used, text.size() - used);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        used += static_cast<size_t>(got);
    }
    if (used > maxProfileSize) return std::nullopt;  // it grew while being read
    text.resize(used);
    return text;
}

std::optional<std::string> readProfileValue(const char* section, const char* key, const char* fileName) {
    if (section == nullptr || key == nullptr || fileName == nullptr) return std::nullopt;
    if (!isBareFileName(fileName)) return std::nullopt;
    std::optional<std::string> folder = profileFolder();
    if (!folder) return std::nullopt;
    std::optional<std::string> text = readSmallFile(*folder + "/" + fileName);
    if (!text) return std::nullopt;
    std::istringstream file(std::move(*text));
    return findValue(file, section, key);
}

uint32_t writeCut(std::string_view value, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t length = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
}

}  // namespace

extern "C" uint32_t KernelReadProfileString(const char* section, const char* key, const char* defaultValue,
                                            char* buffer, uint32_t size, const char* fileName) {
    std::string_view fallback = defaultValue != nullptr ? defaultValue : "";
    try {
        if (std::optional<std::string> value = readProfileValue(section, key, fileName))
            return writeCut(*value, buffer, size);
    } catch (...) {
        // A profile that cannot be read (or memory that runs out reading it) is a missing one.
    }
    return writeCut(fallback, buffer, size);
}
