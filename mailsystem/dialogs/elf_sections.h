// Reads one section of an ELF file from its section headers, as a loader finds a module's
// resources. The file is outside input: every offset and size is checked before use.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace dialogs {

// The bytes of section name in the ELF file at path (of this host's word size and byte
// order); nothing when the file cannot be read, is no such ELF file, or has no such section.
std::optional<std::vector<unsigned char>> readElfSection(const char* path, std::string_view name);

}  // namespace dialogs
