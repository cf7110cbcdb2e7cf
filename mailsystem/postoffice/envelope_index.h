// The envelope cache's file: a header, fixed records sorted by message identifier, then
// each record's data (the message's file name and whatever the cache keeps for it). It is
// read through a read-only memory mapping, so a process finds its envelopes without making
// a copy of the file in memory, and written whole into a new file that then replaces the
// old one, so a reader never meets half of one.
//
// The file is derived data that anything may have damaged or written: a file whose header
// does not fit its size counts as empty, and a record is used only when its data lies inside
// the file and its checksum (over identifier, file name, inode, size and data) is right.
#pragma once

#include "file_identity.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postoffice {

// One record as found in the file; the views point into the mapping.
struct IndexRecord {
    std::string_view id;
    std::string_view fileName;
    FileIdentity file;  // what the record says of its message file
    std::string_view data;
};

class EnvelopeIndex {
public:
    // Identifiers longer than this are not indexed.
    static constexpr size_t maxIdLength = 36;

    EnvelopeIndex() = default;
    // The index in path; empty when there is none or it is unusable.
    static EnvelopeIndex open(const std::filesystem::path& path);
    ~EnvelopeIndex();
    EnvelopeIndex(EnvelopeIndex&& other) noexcept;
    EnvelopeIndex& operator=(EnvelopeIndex&& other) noexcept;
    EnvelopeIndex(const EnvelopeIndex&) = delete;
    EnvelopeIndex& operator=(const EnvelopeIndex&) = delete;

    size_t size() const { return count_; }
    // The first position whose identifier is not below id; hint is where to look first
    // (a walk asks for one identifier after the other).
    size_t lowerBound(std::string_view id, size_t hint) const;
    std::string_view idAt(size_t position) const;
    // The record at position; null when it is damaged.
    std::optional<IndexRecord> at(size_t position) const;
    // The file's inode, to tell whether another process replaced it since.
    uint64_t fileInode() const { return inode_; }
    // Gives back to the system the pages of the mapping that hold only records before
    // position and their data (a walk has passed them): they no longer count as this
    // process's memory, and are read in again should they be looked at.
    void releaseBefore(size_t position) const;

private:
    const unsigned char* base_ = nullptr;
    size_t length_ = 0;
    size_t count_ = 0;
    uint64_t inode_ = 0;
};

// Writes a new index beside path, then commit() puts it in place of path's file: records
// are added in identifier order, each written out through a buffer as it comes, so that
// writing a large index needs little memory. Nothing is synced: a file lost in a crash is
// only a colder start. Failures throw postoffice::Error Storage; an index never committed
// leaves no file behind.
class EnvelopeIndexWriter {
public:
    // count: how many records will be added.
    EnvelopeIndexWriter(const std::filesystem::path& path, size_t count);
    ~EnvelopeIndexWriter();
    EnvelopeIndexWriter(const EnvelopeIndexWriter&) = delete;
    EnvelopeIndexWriter& operator=(const EnvelopeIndexWriter&) = delete;

    void add(const IndexRecord& record);
    void commit();

private:
    // Bytes waiting to be written at a place of the file.
    struct Region {
        uint64_t offset;
        std::string pending;
    };
    void put(Region& region, const void* bytes, size_t size);
    void writeOut(Region& region);

    std::filesystem::path path_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    size_t count_;
    size_t added_ = 0;
    uint64_t dataSize_ = 0;
    Region records_;
    Region data_;
};

}  // namespace postoffice
