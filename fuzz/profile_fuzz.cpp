// The profile reader: the input is msmail.ini of a temporary profile folder, read for a few
// sections and keys into buffers of several sizes, each exactly as large as it says. An
// input starting with '\xFF' is also written after 1 MiB of comment lines: a profile that
// large is not read, so every lookup gives the default.
#include "scratch_folder.h"

#include "kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

struct Lookup {
    const char* section;
    const char* key;
};

constexpr Lookup lookups[] = {{"Microsoft Mail", "Login"}, {"microsoft mail", "LOGIN"}, {"Ostrelle", "Path"}, {"", ""}};
constexpr uint32_t bufferSizes[] = {0, 1, 2, 9, 256};
constexpr size_t profileLimit = 1 << 20;
constexpr char oversizedMark = '\xFF';

// Made once per process; the environment then names it for the reader.
const ScratchFolder& profileFolder() {
    static const ScratchFolder folder("ostrelle-fuzz-profile");
    static const bool named = setenv("OSTRELLE_PROFILE_DIR", folder.path().c_str(), 1) == 0;
    if (!named) std::abort();
    return folder;
}

void readInto(const Lookup& lookup, uint32_t size, bool oversized) {
    auto buffer = std::make_unique<char[]>(size == 0 ? 1 : size);
    buffer[0] = 'x';
    uint32_t written = KernelReadProfileString(lookup.section, lookup.key, "default", buffer.get(), size, "msmail.ini");
    bool cut = size == 0 ? written == 0 && buffer[0] == 'x' : written < size && buffer[written] == '\0';
    if (!cut) std::abort();
    if (oversized && size > 0 && std::string_view(buffer.get()) != std::string_view("default").substr(0, size - 1))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool oversized = size > 0 && static_cast<char>(data[0]) == oversizedMark;
    {
        std::ofstream profile(profileFolder().path() / "msmail.ini", std::ios::binary | std::ios::trunc);
        if (oversized) profile << std::string(profileLimit, ';') << '\n';
        profile.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!profile) std::abort();
    }
    for (const Lookup& lookup : lookups)
        for (uint32_t bufferSize : bufferSizes) readInto(lookup, bufferSize, oversized);
    return 0;
}
