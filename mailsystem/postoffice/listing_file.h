// A mailbox's sorted listing kept in a file of the post office's cache folder (never in the
// Maildir, where other tools would meet it), so that a later process walking an unchanged
// Maildir reads one file instead of reading and sorting both folders.
//
// The file holds the state new/ and cur/ were in when the listing was read from them, which
// must have been settled (the folders' last change more than a clock tick before the read
// began): then any later change gives a folder another state, and a listing recorded for the
// folders as they are now is theirs. Another Maildir put in their place has other inodes.
//
// The file is derived data that anything may have damaged: a header that does not fit the
// file's size, a wrong checksum, records out of order or naming bytes beyond the names, and
// the file is not used. It is only a cache: nothing here fails, reports or syncs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "message_identifier.h"

namespace postoffice {

// What fstat tells of one folder of a Maildir: any change of its entries changes its times,
// and another folder put in its place has another device or inode.
struct FolderState {
    struct timespec modified {};
    struct timespec changed {};
    off_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

bool sameFolderState(const FolderState& a, const FolderState& b);

// One message of a listing, kept small (a big mailbox holds many): its identifier as its
// parts, its file name in the listing's names, one after the other.
struct ListedMessage {
    std::time_t delivered;  // name's leading seconds, else the modification time
    uint64_t hash;          // of the name without flags
    uint64_t inode;
    uint32_t microseconds;
    uint32_t nameOffset;
    uint16_t nameLength;
    uint16_t baseLength;  // the name without its ":info" suffix
    bool inNew;

    // Its identifier's seconds are delivered's, none before 1970.
    IdentifierParts identifier() const {
        return {delivered < 0 ? 0 : static_cast<uint64_t>(delivered), microseconds, hash};
    }
};

// The listing file kept beside a mailbox's envelope cache file.
std::filesystem::path listingFileBeside(const std::filesystem::path& envelopeCacheFile);

// Reads the listing that file holds into entries and names (sorted by identifier, the names
// in that order) when it was recorded for folders in the states newFolder and curFolder;
// false, leaving both as they were, when there is none such or the file is unusable.
bool readListingFile(const std::filesystem::path& file, const FolderState& newFolder, const FolderState& curFolder,
                     std::vector<ListedMessage>& entries, std::string& names) noexcept;

// Puts into file the listing read from folders in these states, which were settled then,
// through a new file that replaces the old one, so a reader never meets half of one. A file
// that cannot be written is left as it was.
void writeListingFile(const std::filesystem::path& file, const FolderState& newFolder, const FolderState& curFolder,
                      const std::vector<ListedMessage>& entries, const std::string& names) noexcept;

}  // namespace postoffice
