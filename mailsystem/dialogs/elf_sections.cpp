/*
 * Finds a section by name in the file on disk, not in mapped memory. After the ELF header is
 * accepted, the section header table is loaded, then the name table it refers to, and the first
 * section with a matching name is returned. Ranges taken from the headers are compared with the
 * file size read at the start. A failure at any step gives nullopt without telling which step it
 * was.
 */
#include "elf_sections.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace dialogs {
namespace {

// No resource table of ours comes near this; a larger section is not one of ours.
constexpr size_t maximumSectionSize = 1u << 20;

class File {
public:
    explicit File(const char* path) : descriptor_(::open(path, O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const { return descriptor_ >= 0; }

    std::optional<size_t> size() const {
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0 || status.st_size < 0) return std::nullopt;
        return static_cast<size_t>(status.st_size);
    }

    // Reads exactly count bytes at offset; false when the file is shorter.
    bool readAt(size_t offset, void* into, size_t count) const {
        auto* bytes = static_cast<unsigned char*>(into);
        while (count > 0) {
            ssize_t got = ::pread(descriptor_, bytes, count, static_cast<off_t>(offset));
            // Zero means the file ended early, which can happen even after the size check if the
            // file shrinks meanwhile.
            if (got <= 0) return false;
            bytes += got;
            offset += static_cast<size_t>(got);
            count -= static_cast<size_t>(got);
        }
        return true;
    }

private:
    int descriptor_;
};

// Subtracting avoids the wraparound that offset + count could have: for a 100-byte file, offset 90
// and count 20 fail because 20 exceeds 10.
bool fitsIn(size_t fileSize, size_t offset, size_t count) {
    return offset <= fileSize && count <= fileSize - offset;
}

bool isHostElf(const ElfW(Ehdr)& header) {
#if __SIZEOF_POINTER__ == 8
    constexpr unsigned char hostClass = ELFCLASS64;
#else
    constexpr unsigned char hostClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr unsigned char hostOrder = ELFDATA2LSB;
#else
    constexpr unsigned char hostOrder = ELFDATA2MSB;
#endif
    // Another entry size would misplace the headers when the table is read as an array, and the
    // last test lets the name table be indexed directly.
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == hostClass &&
           header.e_ident[EI_DATA] == hostOrder && header.e_shentsize == sizeof(ElfW(Shdr)) &&
           header.e_shnum > 0 && header.e_shstrndx < header.e_shnum;
}

std::optional<std::vector<unsigned char>> readBytes(const File& file, size_t fileSize, size_t offset,
                                                    size_t count) {
    // Both checks come before the allocation, so a false size in a header cannot request a huge
    // buffer.
    if (count > maximumSectionSize || !fitsIn(fileSize, offset, count)) return std::nullopt;
    std::vector<unsigned char> bytes(count);
    if (count > 0 && !file.readAt(offset, bytes.data(), count)) return std::nullopt;
    return bytes;
}

bool nameMatches(const std::vector<unsigned char>& names, size_t at, std::string_view wanted) {
    // Strictly more bytes than the name must remain, leaving room for the terminator; for a
    // 5-character name, at least 6. Testing that terminator keeps a longer name with the same
    // start from matching.
    if (at >= names.size() || names.size() - at <= wanted.size()) return false;
    return std::memcmp(names.data() + at, wanted.data(), wanted.size()) == 0 &&
           names[at + wanted.size()] == '\0';
}

}  // namespace

std::optional<std::vector<unsigned char>> readElfSection(const char* path, std::string_view name) {
    File file(path);
    if (!file.isOpen()) return std::nullopt;
    std::optional<size_t> fileSize = file.size();
    ElfW(Ehdr) header{};
    if (!fileSize || !file.readAt(0, &header, sizeof header) || !isHostElf(header)) return std::nullopt;

    // e_shnum has 16 bits, so this product cannot overflow.
    size_t tableSize = size_t{header.e_shnum} * sizeof(ElfW(Shdr));
    if (!fitsIn(*fileSize, header.e_shoff, tableSize)) return std::nullopt;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!file.readAt(header.e_shoff, sections.data(), tableSize)) return std::nullopt;

    const ElfW(Shdr)& nameTable = sections[header.e_shstrndx];
    auto names = readBytes(file, *fileSize, nameTable.sh_offset, nameTable.sh_size);
    if (!names) return std::nullopt;
    for (const ElfW(Shdr)& section : sections) {
        // A SHT_NOBITS section occupies no bytes in the file, so its offset and size describe
        // nothing that could be read.
        if (section.sh_type == SHT_NOBITS || !nameMatches(*names, section.sh_name, name)) continue;
        return readBytes(file, *fileSize, section.sh_offset, section.sh_size);
    }
    return std::nullopt;
}

}  // namespace dialogs
