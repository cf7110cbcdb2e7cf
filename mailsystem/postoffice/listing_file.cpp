/*
 * Keeps a mailbox listing on disk between runs, tied to the states of the new and cur folders it
 * was made from. Writing gathers header and records in a block, hashes the bytes as they go out,
 * appends the checksum and renames the finished temporary file into place. Reading goes the other
 * way: the header must match the folder states given, then records and names are read straight
 * into memory, and checksum and record contents are tested before the caller's objects change.
 * Failures are not reported in detail, since a listing can be made again from the folders.
 */
#include "listing_file.h"

#include "unique_fd.h"
#include "write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#define XXH_STATIC_LINKING_ONLY  // the hashing state on the stack
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <type_traits>

namespace postoffice {

namespace {

// Layout, in the host's byte order and the host's layout of ListedMessage (the file never
// leaves the machine that wrote it): the header, the records, the names, then a checksum of
// all that comes before it.
constexpr char magic[8] = {'O', 'S', 'T', 'L', 'I', 'S', 'T', 'S'};
// To be raised when the meaning of the bytes changes while the record's size stays the same, which
// recordSize alone would not show.
constexpr uint32_t version = 1;
// What the writer gathers of the header and the records before it writes them.
constexpr size_t writeBlockSize = 256 << 10;

// A folder's state in fields of fixed width, all of eight bytes, so that no padding disturbs the
// bytewise comparison and the checksum.
struct StoredFolder {
    int64_t modifiedSeconds;
    int64_t modifiedNanoseconds;
    int64_t changedSeconds;
    int64_t changedNanoseconds;
    int64_t size;
    uint64_t device;
    uint64_t inode;
};

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t recordSize;
    uint64_t count;
    uint64_t namesSize;
    StoredFolder newFolder;
    StoredFolder curFolder;
};
static_assert(std::has_unique_object_representations_v<Header>, "a header has no padding to leave unwritten");
static_assert(std::is_trivially_copyable_v<ListedMessage>, "records are read into the listing as they lie in the file");

StoredFolder stored(const FolderState& state) {
    return StoredFolder{state.modified.tv_sec, state.modified.tv_nsec, state.changed.tv_sec, state.changed.tv_nsec,
                        state.size, static_cast<uint64_t>(state.device), static_cast<uint64_t>(state.inode)};
}

bool sameStored(const StoredFolder& a, const StoredFolder& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Serves both ways: the writer stores the result, while the reader passes count and namesSize as 0
// and uses it only as the pattern that fits() compares the other fields with.
Header headerFor(const FolderState& newFolder, const FolderState& curFolder, size_t count, size_t namesSize) {
    Header header{};
    std::memcpy(header.magic, magic, sizeof magic);
    header.version = version;
    header.recordSize = sizeof(ListedMessage);
    header.count = count;
    header.namesSize = namesSize;
    header.newFolder = stored(newFolder);
    header.curFolder = stored(curFolder);
    return header;
}

template <typename T>
void putField(unsigned char* record, size_t offset, const T& value) {
    std::memcpy(record + offset, &value, sizeof value);
}

// The record's bytes as the file keeps them: its fields where the host lays them out, the
// room between them zero.
void storeRecord(const ListedMessage& listed, unsigned char* record) {
    // Clearing first keeps stray memory in the gaps out of the file and the checksum. A field
    // added to ListedMessage needs its own putField below, or it is read back as zero.
    std::memset(record, 0, sizeof listed);
    putField(record, offsetof(ListedMessage, delivered), listed.delivered);
    putField(record, offsetof(ListedMessage, hash), listed.hash);
    putField(record, offsetof(ListedMessage, inode), listed.inode);
    putField(record, offsetof(ListedMessage, microseconds), listed.microseconds);
    putField(record, offsetof(ListedMessage, nameOffset), listed.nameOffset);
    putField(record, offsetof(ListedMessage, nameLength), listed.nameLength);
    putField(record, offsetof(ListedMessage, baseLength), listed.baseLength);
    putField(record, offsetof(ListedMessage, inNew), static_cast<unsigned char>(listed.inNew ? 1 : 0));
}

// Whether a header read from a file of size bytes fits it and tells of the folders' states.
bool fits(const Header& header, off_t size, const Header& expected) {
    // The header takes 144 bytes and the checksum 8, so a file under 152 bytes is refused here,
    // before the subtraction below could wrap.
    const uint64_t framing = sizeof header + sizeof(uint64_t);  // the header and the checksum
    if (static_cast<uint64_t>(size) < framing) return false;
    const uint64_t room = static_cast<uint64_t>(size) - framing;
    // The division bounds count before it is multiplied, so the product cannot overflow, and sizes
    // must add up exactly: with records of 50 bytes and room for 1000, a count of 3 demands
    // namesSize 850. This also keeps a false header from asking for more memory than the file's
    // size accounts for.
    return std::memcmp(header.magic, expected.magic, sizeof magic) == 0 && header.version == expected.version &&
           header.recordSize == expected.recordSize && sameStored(header.newFolder, expected.newFolder) &&
           sameStored(header.curFolder, expected.curFolder) && header.namesSize <= std::numeric_limits<uint32_t>::max() &&
           header.count <= room / sizeof(ListedMessage) && header.namesSize == room - header.count * sizeof(ListedMessage);
}

// Records whose names lie among the names and whose identifiers rise strictly, as a listing
// read from the folders holds them.
bool wellFormed(const std::vector<ListedMessage>& entries, size_t namesSize) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(entries.data());
    for (size_t position = 0; position < entries.size(); ++position) {
        const ListedMessage& listed = entries[position];
        // Looked at as a raw byte, because reading a bool that holds anything but 0 or 1 is
        // undefined.
        unsigned char inNew = bytes[position * sizeof listed + offsetof(ListedMessage, inNew)];
        // The offset is tested before it is subtracted, so the difference cannot wrap: with 100
        // bytes of names, offset 90 allows length 10 and refuses 11.
        if (inNew > 1 || listed.nameLength == 0 || listed.baseLength > listed.nameLength ||
            listed.nameOffset > namesSize || listed.nameLength > namesSize - listed.nameOffset)
            return false;
        // Equal identifiers are refused too, so a listing holds no duplicates.
        if (position > 0 && compareIdentifiers(entries[position - 1].identifier(), listed.identifier()) >= 0)
            return false;
    }
    return true;
}

// Reads exactly what the parts have room for, however the kernel splits it.
bool readAll(int fd, std::span<struct iovec> parts) {
    for (;;) {
        while (!parts.empty() && parts.front().iov_len == 0) parts = parts.subspan(1);
        if (parts.empty()) return true;
        ssize_t got = ::readv(fd, parts.data(), static_cast<int>(parts.size()));
        if (got < 0 && errno == EINTR) continue;
        // An end of file before the parts are full counts as failure, like an error.
        if (got <= 0) return false;
        // Moves past what was read: with parts of 100 and 50 bytes and 120 read, the first is
        // dropped and the second goes on 20 bytes in, with 30 left.
        for (size_t left = static_cast<size_t>(got); left > 0;) {
            size_t taken = std::min(left, parts.front().iov_len);
            parts.front().iov_base = static_cast<char*>(parts.front().iov_base) + taken;
            parts.front().iov_len -= taken;
            left -= taken;
            if (parts.front().iov_len == 0) parts = parts.subspan(1);
        }
    }
}

// Must take header, records and names in the order writeListing() hashes them; how the bytes are
// split between updates makes no difference to the result.
uint64_t checksumOf(const Header& header, const void* records, size_t recordBytes, const std::string& names) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, &header, sizeof header);
    XXH3_64bits_update(&state, records, recordBytes);
    XXH3_64bits_update(&state, names.data(), names.size());
    return XXH3_64bits_digest(&state);
}

// O_EXCL refuses a name already there instead of writing into it. When the folder is missing, only
// its last level is made, for the owner alone, and the open is tried once more.
int createTemporary(const std::filesystem::path& temporary) {
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, 0600);
    if (fd < 0 && errno == ENOENT && ::mkdir(temporary.parent_path().c_str(), 0700) == 0)
        fd = ::open(temporary.c_str(), flags, 0600);
    return fd;
}

// Writes the header, the records and the names, then their checksum.
bool writeListing(int fd, const Header& header, const std::vector<ListedMessage>& entries, const std::string& names,
                  std::vector<unsigned char>& block) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    auto put = [&](const void* bytes, size_t size) {
        XXH3_64bits_update(&state, bytes, size);
        return files::writeAll(fd, static_cast<const char*>(bytes), size);
    };
    // The header opens the block, so it goes out with the first records, or by itself when there
    // are none.
    size_t held = sizeof header;
    std::memcpy(block.data(), &header, sizeof header);
    for (const ListedMessage& listed : entries) {
        // Written out before a record that would not fit, so no record is split; block must
        // therefore have room for the header and for one record.
        if (held + sizeof listed > block.size()) {
            if (!put(block.data(), held)) return false;
            held = 0;
        }
        storeRecord(listed, block.data() + held);
        held += sizeof listed;
    }
    if (!put(block.data(), held) || !put(names.data(), names.size())) return false;
    // Written past put(), since the checksum does not cover itself.
    uint64_t checksum = XXH3_64bits_digest(&state);
    return files::writeAll(fd, reinterpret_cast<const char*>(&checksum), sizeof checksum);
}

}  // namespace

bool sameFolderState(const FolderState& a, const FolderState& b) {
    return a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec && a.size == b.size &&
           a.device == b.device && a.inode == b.inode;
}

// Appends to the whole file name, keeping its extension: cache.db gives cache.db.listing.
std::filesystem::path listingFileBeside(const std::filesystem::path& envelopeCacheFile) {
    std::filesystem::path file = envelopeCacheFile;
    file += ".listing";
    return file;
}

// Returns false for a file that is absent, damaged or made from other folder states; entries and
// names then stay as they were.
bool readListingFile(const std::filesystem::path& file, const FolderState& newFolder, const FolderState& curFolder,
                     std::vector<ListedMessage>& entries, std::string& names) noexcept {
    // O_NONBLOCK keeps the open from waiting on a pipe of that name, which the S_ISREG test then
    // turns away; O_NOFOLLOW refuses a symbolic link.
    files::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    Header header;
    struct iovec head[] = {{&header, sizeof header}};
    if (!readAll(fd.get(), head) || !fits(header, status.st_size, headerFor(newFolder, curFolder, 0, 0))) return false;
    try {
        std::vector<ListedMessage> readEntries(header.count);
        std::string readNames(header.namesSize, '\0');
        uint64_t checksum = 0;
        const size_t recordBytes = readEntries.size() * sizeof(ListedMessage);
        struct iovec body[] = {{readEntries.data(), recordBytes}, {readNames.data(), readNames.size()},
                               {&checksum, sizeof checksum}};
        // The order matters: the checksum is compared only once everything is read, and the
        // records are examined only when it agrees.
        if (!readAll(fd.get(), body) || checksum != checksumOf(header, readEntries.data(), recordBytes, readNames) ||
            !wellFormed(readEntries, readNames.size()))
            return false;
        entries = std::move(readEntries);
        names = std::move(readNames);
        return true;
    } catch (const std::bad_alloc&) {
        // The function is noexcept, so running out of memory has to end here as a listing not
        // found.
        return false;
    }
}

void writeListingFile(const std::filesystem::path& file, const FolderState& newFolder, const FolderState& curFolder,
                      const std::vector<ListedMessage>& entries, const std::string& names) noexcept {
    static std::atomic<uint64_t> made{0};
    try {
        std::filesystem::path temporary = file;
        // The process number and a counter shared by its threads give each write its own temporary
        // name, in the same folder as file so that the rename stays within one file system.
        temporary += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
        std::vector<unsigned char> block(writeBlockSize);
        files::UniqueFd fd(createTemporary(temporary));
        if (fd.get() < 0) return;
        bool written = writeListing(fd.get(), headerFor(newFolder, curFolder, entries.size(), names.size()), entries,
                                    names, block);
        // Closed first, whatever was written, so that an error reported only at closing also stops
        // the rename. Any failure removes the temporary file and leaves the earlier listing in
        // place.
        if (!fd.close() || !written || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
    } catch (const std::bad_alloc&) {
        // only a cache: the next walk reads the folders
    }
}

}  // namespace postoffice
