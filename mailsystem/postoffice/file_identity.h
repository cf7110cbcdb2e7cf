// What tells one message file from another under the same name: its inode and its size.
// A file replaced (a new inode) or rewritten in place (most often a new size) no longer
// matches what was recorded of it.
#pragma once

#include <cstdint>

namespace postoffice {

struct FileIdentity {
    uint64_t inode = 0;
    uint64_t size = 0;

    bool operator==(const FileIdentity&) const = default;
};

}  // namespace postoffice
