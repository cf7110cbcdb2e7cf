/*
 * Reads and writes the sorted index file. Opening maps it and checks the header and the sizes
 * only; each record is checked against its own checksum when at() reads it, so opening costs the
 * same for any number of records. Searches compare the identifiers in the mapping and rely on the
 * writer having been given the records in order. The writer fills a temporary file, records and
 * data side by side, and commit adds the header and renames it into place, so that a reader opens
 * either the old file or the complete new one.
 */
#include "envelope_index.h"

#include "errors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#define XXH_STATIC_LINKING_ONLY  // the hashing state on the stack
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace postoffice {

namespace {

// Layout, in the host's byte order (the file never leaves the machine that wrote it):
//   header  magic[8] recordSize:u32 reserved:u32 count:u64 dataSize:u64 checksum:u64
//   record  id[36] nameLength:u16 reserved:u16 inode:u64 size:u64 dataOffset:u32
//           dataLength:u32 checksum:u64
//   data    per record its file name, then what the cache keeps
constexpr char magic[8] = {'O', 'S', 'T', 'E', 'N', 'V', 'X', '1'};
constexpr size_t headerSize = 40;
// Sum of the fields: 36 + 2 + 2 + 8 + 8 + 4 + 4 + 8 = 72. The offsets below follow from the same
// sum and have to change with it.
constexpr size_t recordSize = 72;
constexpr size_t idOffset = 0;
constexpr size_t nameLengthOffset = 36;
constexpr size_t inodeOffset = 40;
constexpr size_t sizeOffset = 48;
constexpr size_t dataOffsetOffset = 56;
constexpr size_t dataLengthOffset = 60;
constexpr size_t checksumOffset = 64;
// What a buffered region of the writer gathers before it goes to the file.
constexpr size_t writeBlockSize = 256 << 10;

// Copies the bytes out, so the offset needs no alignment. Bounds are the caller's to check.
template <typename T>
T readAt(const unsigned char* base, size_t offset) {
    T value;
    std::memcpy(&value, base + offset, sizeof value);
    return value;
}

template <typename T>
void writeAt(unsigned char* base, size_t offset, T value) {
    std::memcpy(base + offset, &value, sizeof value);
}

// Covers the first 32 bytes, all but the checksum field itself.
uint64_t headerChecksum(const unsigned char* header) { return XXH3_64bits(header, headerSize - sizeof(uint64_t)); }

// Takes the pieces in turn, which gives the same hash as one joined buffer would. The reader and
// the writer both call it, so they agree on the order. The identity is hashed as raw bytes, so its
// type must have no padding.
uint64_t recordChecksum(const IndexRecord& record) {
    XXH3_state_t state;
    XXH3_64bits_reset(&state);
    XXH3_64bits_update(&state, record.id.data(), record.id.size());
    XXH3_64bits_update(&state, &record.file, sizeof record.file);
    XXH3_64bits_update(&state, record.fileName.data(), record.fileName.size());
    XXH3_64bits_update(&state, record.data.data(), record.data.size());
    return XXH3_64bits_digest(&state);
}

[[noreturn]] void failWithErrno(const std::string& what) {
    throw Error(ErrorKind::Storage, what + ": " + std::strerror(errno));
}

}  // namespace

// Reports no error: whatever cannot be opened, mapped or recognised gives an index without
// records, and the caller goes on as with a new file.
EnvelopeIndex EnvelopeIndex::open(const std::filesystem::path& path) {
    EnvelopeIndex index;
    // Without O_NONBLOCK, opening a FIFO at this path would wait for a writer; with it the open
    // returns and the test for a regular file turns it away. O_NOFOLLOW refuses a symbolic link as
    // the last part of the path.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return index;
    struct stat status {};
    // The size test also keeps the header reads within the mapping and the subtraction for room
    // from wrapping.
    bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                  static_cast<uint64_t>(status.st_size) >= headerSize;
    void* mapped = usable ? ::mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_SHARED, fd, 0)
                          : MAP_FAILED;
    ::close(fd);
    if (mapped == MAP_FAILED) return index;
    index.base_ = static_cast<const unsigned char*>(mapped);
    index.length_ = static_cast<size_t>(status.st_size);
    index.inode_ = status.st_ino;
    const unsigned char* header = index.base_;
    uint64_t count = readAt<uint64_t>(header, 16);
    uint64_t dataSize = readAt<uint64_t>(header, 24);
    uint64_t room = index.length_ - headerSize;
    // The count is held against the room before it is multiplied, so a huge one cannot overflow.
    // The sizes must match exactly: 2 records with 100 bytes of data make a file of 284 bytes,
    // room 244, less 144 leaves 100.
    bool fits = std::memcmp(header, magic, sizeof magic) == 0 && readAt<uint32_t>(header, 8) == recordSize &&
                readAt<uint64_t>(header, 32) == headerChecksum(header) && count <= room / recordSize &&
                dataSize == room - count * recordSize;
    // Set only when all of it fits; the reading methods go by count_, so a file that was refused
    // is mapped but never read further.
    if (fits) index.count_ = static_cast<size_t>(count);
    return index;
}

EnvelopeIndex::~EnvelopeIndex() {
    if (base_ != nullptr) ::munmap(const_cast<unsigned char*>(base_), length_);
}

// The source is left with a null base, so its destructor does not unmap what now belongs here.
EnvelopeIndex::EnvelopeIndex(EnvelopeIndex&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      length_(std::exchange(other.length_, 0)),
      count_(std::exchange(other.count_, 0)),
      inode_(std::exchange(other.inode_, 0)) {}

// The old mapping goes to other and is unmapped when that is destroyed. Views taken from the old
// index end there too.
EnvelopeIndex& EnvelopeIndex::operator=(EnvelopeIndex&& other) noexcept {
    std::swap(base_, other.base_);
    std::swap(length_, other.length_);
    std::swap(count_, other.count_);
    std::swap(inode_, other.inode_);
    return *this;
}

// Shorter identifiers are padded with zero bytes, and one of full length has no zero after it,
// hence the bounded length. The position must be below the count, which is not checked here. The
// view points into the mapping.
std::string_view EnvelopeIndex::idAt(size_t position) const {
    const char* id = reinterpret_cast<const char*>(base_ + headerSize + position * recordSize + idOffset);
    return std::string_view(id, ::strnlen(id, maxIdLength));
}

// Gives the first position whose identifier is not less than id, or the count when there is none.
// The hint may be any number: each use of it is checked, and a bad one only leads to the full
// search.
size_t EnvelopeIndex::lowerBound(std::string_view id, size_t hint) const {
    // A walk in order hits this case: the hint is one past the last find, and two comparisons
    // settle it.
    if (hint < count_ && idAt(hint) >= id && (hint == 0 || idAt(hint - 1) < id)) return hint;
    // Lookups from a few threads along one walk land near one another: near the hint first.
    constexpr size_t near = 32;
    size_t low = hint > near ? hint - near : 0;
    size_t high = std::min(count_, hint + near);
    // The range near the hint is used only if the answer must lie in it. For hint 100 in a large
    // index that is 68 to 132: the identifier at 67 must be less than id and the one at 132 must
    // not.
    bool bracketed = low < high && (low == 0 || idAt(low - 1) < id) && (high == count_ || idAt(high) >= id);
    if (!bracketed) {
        low = 0;
        high = count_;
    }
    // All before low are less than id and none from high on is, so the two meet at the answer.
    while (low < high) {
        size_t middle = low + (high - low) / 2;
        if (idAt(middle) < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// Only lowers the memory in use. The mapping stays, and a page touched later is read from the file
// again, so views into released parts remain valid.
void EnvelopeIndex::releaseBefore(size_t position) const {
    if (position == 0 || position > count_) return;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    auto release = [&](size_t from, size_t to) {
        // Rounded inwards, the start up and the end down, so a page shared with bytes outside the
        // range is kept; madvise also needs the start on a page boundary. With pages of 4096
        // bytes, releasing 4096 records gives back bytes 4096 to 294912.
        size_t start = (from + page - 1) / page * page;
        size_t end = to / page * page;
        if (start < end) ::madvise(const_cast<unsigned char*>(base_) + start, end - start, MADV_DONTNEED);
    };
    const size_t dataStart = headerSize + count_ * recordSize;
    release(headerSize, headerSize + position * recordSize);
    // Data is written in record order: what lies before the data of the record at position
    // belongs to the records before it.
    const unsigned char* record = base_ + headerSize + (position == count_ ? position - 1 : position) * recordSize;
    uint64_t offset = readAt<uint32_t>(record, dataOffsetOffset);
    // Past the last record there is none to ask for its offset, so the end of the last one's data
    // is used.
    if (position == count_) offset += readAt<uint32_t>(record, dataLengthOffset);
    // The record's checksum was not looked at here, so its offset is held to the size of the data.
    release(dataStart, dataStart + std::min<uint64_t>(offset, length_ - dataStart));
}

// Gives the record only when its ranges and checksum hold, else null. The texts are views into the
// mapping and live no longer than the index. Each call hashes the whole record, reading its data
// pages.
std::optional<IndexRecord> EnvelopeIndex::at(size_t position) const {
    if (position >= count_) return std::nullopt;
    const unsigned char* record = base_ + headerSize + position * recordSize;
    const unsigned char* data = base_ + headerSize + count_ * recordSize;
    size_t dataSize = length_ - headerSize - count_ * recordSize;
    uint64_t offset = readAt<uint32_t>(record, dataOffsetOffset);
    uint64_t length = readAt<uint32_t>(record, dataLengthOffset);
    uint64_t nameLength = readAt<uint16_t>(record, nameLengthOffset);
    // Must come before the views are made, as the checksum can be computed only over bytes known
    // to lie within the data. The name is part of the length: with 20 of 100, the first 20 bytes
    // are the name and 80 are left for the cache.
    if (offset > dataSize || length > dataSize - offset || nameLength > length) return std::nullopt;
    std::string_view bytes(reinterpret_cast<const char*>(data + offset), static_cast<size_t>(length));
    IndexRecord found{idAt(position), bytes.substr(0, static_cast<size_t>(nameLength)),
                      FileIdentity{readAt<uint64_t>(record, inodeOffset), readAt<uint64_t>(record, sizeOffset)},
                      bytes.substr(static_cast<size_t>(nameLength))};
    if (readAt<uint64_t>(record, checksumOffset) != recordChecksum(found)) return std::nullopt;
    return found;
}

// The count is needed at the start because it fixes where the data begins: for 2 records at 40 +
// 144 = 184. Records and data can then grow independently, each at its own offset.
EnvelopeIndexWriter::EnvelopeIndexWriter(const std::filesystem::path& path, size_t count)
    : path_(path),
      count_(count),
      records_{headerSize, {}},
      data_{headerSize + static_cast<uint64_t>(count) * recordSize, {}} {
    static std::atomic<uint64_t> made{0};
    temporary_ = path_;
    // The process id sets processes apart and the counter the writers within one. The name stays
    // in the target's folder, so the rename in commit does not cross file systems.
    temporary_ += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) failWithErrno("cannot create " + temporary_.string());
}

// An open descriptor here means that commit did not get as far as closing, so the partial file is
// removed.
EnvelopeIndexWriter::~EnvelopeIndexWriter() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

// Writes at explicit offsets, since two regions of one file take turns. A short write goes on
// where it stopped and an interrupted one is repeated; a write of nothing counts as failure, or
// the loop might never end.
void EnvelopeIndexWriter::writeOut(Region& region) {
    size_t done = 0;
    while (done < region.pending.size()) {
        ssize_t written = ::pwrite(fd_, region.pending.data() + done, region.pending.size() - done,
                                   static_cast<off_t>(region.offset + done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) failWithErrno("cannot write " + temporary_.string());
        done += static_cast<size_t>(written);
    }
    region.offset += done;
    region.pending.clear();
}

void EnvelopeIndexWriter::put(Region& region, const void* bytes, size_t size) {
    region.pending.append(static_cast<const char*>(bytes), size);
    // Tested after appending, so a block can be a little larger than the limit: for records, the
    // 3641st brings 262152 bytes and triggers the write.
    if (region.pending.size() >= writeBlockSize) writeOut(region);
}

// Records must come in ascending order of identifier, which is not checked here. The limits are
// tested before anything is buffered: the name's length has 16 bits, and offsets have 32, which
// bounds the data of all records together.
void EnvelopeIndexWriter::add(const IndexRecord& record) {
    uint64_t length = record.fileName.size() + record.data.size();
    if (added_ == count_ || record.id.size() > EnvelopeIndex::maxIdLength ||
        record.fileName.size() > std::numeric_limits<uint16_t>::max() ||
        dataSize_ + length > std::numeric_limits<uint32_t>::max())
        throw Error(ErrorKind::Storage, "an envelope does not fit the index");
    // Starts as zeros, which pad a short identifier so that idAt finds its end.
    unsigned char bytes[recordSize] = {};
    std::memcpy(bytes + idOffset, record.id.data(), record.id.size());
    writeAt(bytes, nameLengthOffset, static_cast<uint16_t>(record.fileName.size()));
    writeAt(bytes, inodeOffset, record.file.inode);
    writeAt(bytes, sizeOffset, record.file.size);
    // The offset is the size of all data before this record: 0 for the first, 100 for the second
    // if the first had 100 bytes. releaseBefore counts on this order.
    writeAt(bytes, dataOffsetOffset, static_cast<uint32_t>(dataSize_));
    writeAt(bytes, dataLengthOffset, static_cast<uint32_t>(length));
    writeAt(bytes, checksumOffset, recordChecksum(record));
    put(records_, bytes, sizeof bytes);
    put(data_, record.fileName.data(), record.fileName.size());
    put(data_, record.data.data(), record.data.size());
    dataSize_ += length;
    ++added_;
}

void EnvelopeIndexWriter::commit() {
    // With fewer records than announced, a gap of zeros would stand between the last record and
    // the data.
    if (added_ != count_) throw Error(ErrorKind::Storage, "an index short of records");
    writeOut(records_);
    writeOut(data_);
    unsigned char header[headerSize] = {};
    std::memcpy(header, magic, sizeof magic);
    writeAt(header, 8, static_cast<uint32_t>(recordSize));
    writeAt(header, 16, static_cast<uint64_t>(count_));
    writeAt(header, 24, dataSize_);
    // Computed last, once the fields it covers are in place.
    writeAt(header, 32, headerChecksum(header));
    Region start{0, std::string(reinterpret_cast<const char*>(header), sizeof header)};
    writeOut(start);
    // The descriptor is given up before the result is looked at, so the destructor does not close
    // it a second time. Closing can report a write error that came late, and then the old file
    // must stay.
    if (::close(std::exchange(fd_, -1)) != 0) {
        ::unlink(temporary_.c_str());
        failWithErrno("cannot write " + temporary_.string());
    }
    // Replaces the name only: an index that has the old file mapped goes on reading the old
    // contents until it is closed.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        failWithErrno("cannot replace " + path_.string());
    }
}

}  // namespace postoffice
