// One account's mailbox: a Maildir (cur/ new/ tmp/) that any Maildir tool may also deliver
// into or read, so every name and file in it is outside input.
//
// Message identifiers are derived from the file name without its ":info" suffix, which
// never changes while the message exists (moving from new/ to cur/ and setting flags keep
// it), so an identifier stays the same for the message's whole life. An identifier is
//   SSSSSSSSSSS.UUUUUU.HHHHHHHHHHHHHHHH
// the delivery seconds (11 digits), the microseconds (6 digits, from the name's "M<usec>"
// part, else the file's modification time), and a 64-bit hash of the name (16 hex digits):
// 35 characters that sort as plain strings in delivery order, so "the message after a
// seed" is defined even when the seed's message is gone.
//
// A Mailbox object keeps a sorted listing and rereads the folders only when new/ or cur/
// changed, so walking N messages costs O(N log N), not O(N^2). It learns of changes from
// the folders' modification and change times (with nanoseconds) and sizes, taken with fstat
// on the folders it keeps open; once looked at many times, from the kernel's notices
// (FolderWatch) where it can, a single read per look. Given a listing file, it keeps the
// listing there too, so that a later process finds an unchanged Maildir's listing without
// reading and sorting its folders.
// Failures of the file system throw postoffice::Error Storage; messages that vanish (another
// process removed or moved them) are simply not found.
#pragma once

#include "errors.h"
#include "file_identity.h"
#include "listing_file.h"
#include "message_identifier.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace postoffice {

class FolderWatch;

// At most this many characters in an identifier (a client keeps 64 bytes with the zero).
inline constexpr size_t maxMessageIdLength = 63;

struct MessageEntry {
    std::string id;
    std::string path;            // where the file was when the folder was last read
    std::string baseName;        // file name without its ":info" suffix (":2,FLAGS")
    std::string flags;           // the letters after ":2,", in ASCII order
    bool inNew = false;          // in new/ rather than cur/
    std::time_t delivered = 0;   // name's leading seconds, else the modification time
    uint64_t inode = 0;          // the file's, as the folder listed it; 0 when not known

    bool unread() const { return flags.find('S') == std::string::npos; }
};

// An open message file; closes it when destroyed.
class MessageFile {
public:
    MessageFile(int fd, MessageEntry entry, FileIdentity identity)
        : fd_(fd), entry_(std::move(entry)), identity_(identity) {}
    ~MessageFile();
    MessageFile(MessageFile&& other) noexcept;
    MessageFile& operator=(MessageFile&&) = delete;
    MessageFile(const MessageFile&) = delete;

    int fd() const { return fd_; }
    // Hands the descriptor to the caller, who must close it.
    int release();
    const MessageEntry& entry() const { return entry_; }
    const FileIdentity& identity() const { return identity_; }

private:
    int fd_;
    MessageEntry entry_;
    FileIdentity identity_;
};

class Mailbox;

// A message being written into tmp/. commit() syncs it and moves it into new/; an
// uncommitted delivery is removed from tmp/ when destroyed, so a crash or failure never
// leaves part of a message in new/ or cur/. Beginning one first removes what killed writers
// left in that tmp/ longer than staleAfter ago (Maildir's rule).
class PendingDelivery {
public:
    static constexpr std::chrono::hours staleAfter{36};

    explicit PendingDelivery(const std::filesystem::path& maildir);
    ~PendingDelivery();
    PendingDelivery(PendingDelivery&& other) noexcept;
    PendingDelivery& operator=(PendingDelivery&&) = delete;
    PendingDelivery(const PendingDelivery&) = delete;

    // Where to write the message (for a GMime stream, for example); open for reading too.
    int fd() const { return fd_; }
    const std::filesystem::path& maildir() const { return maildir_; }
    // The message's file name, in tmp/ and then in new/.
    const std::string& name() const { return name_; }
    // Writes all of data; throws Storage on failure.
    void write(const void* data, size_t size);
    // Copies fd to its end in blocks.
    void copyFrom(int fd);
    void copyFrom(std::istream& in);
    // Copies what other holds, letting the file system copy it where it can.
    void copyOf(const PendingDelivery& other);
    // Syncs file and folder and moves the message into new/; returns its identifier.
    std::string commit();

    // The halves of commit() for a delivery that goes with others (delivery.h). sync()
    // makes the file durable in tmp/; publish() moves it into new/ and syncs new/. Once the
    // delivery is recorded, another process may have moved it already: that counts as done,
    // and the destructor no longer removes the file.
    void sync();
    void markRecorded() { recorded_ = true; }
    std::string publish();

private:
    std::filesystem::path maildir_;
    std::string name_;
    int fd_ = -1;
    bool committed_ = false;
    bool recorded_ = false;
};

// Moves the message named name from the Maildir's tmp/ into its new/, never replacing a
// file there, and syncs new/; false when tmp/ no longer holds it. Throws Storage on failure.
bool moveIntoNew(const std::filesystem::path& maildir, const std::string& name);

class Mailbox {
public:
    // Looks at the folders' times after which a watch takes over (where one can be had).
    static constexpr uint64_t looksBeforeWatching = 20'000;
    // Listings at least this long are watched from the first look on: a walk over them
    // makes that many looks anyway.
    static constexpr size_t listingWorthWatching = 5'000;

    // What the watch had seen at the last look at the folders, where a watch tells of every
    // change in new/ and cur/ (entries made, removed or renamed, files written in place);
    // null where none does. Equal marks: nothing there changed between the two looks.
    struct ChangeMark {
        uint64_t watch = 0;
        uint64_t changes = 0;
        bool operator==(const ChangeMark&) const = default;
    };

    // The Maildir at folder; creates folder, cur/, new/ and tmp/ (mode 0700) when missing.
    explicit Mailbox(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // Keeps the listing in file (listing_file.h), outside the Maildir: a listing is taken
    // from there while the folders are as it was read from them, and saveListing() puts one
    // read from the folders there.
    void keepListingIn(std::filesystem::path file) { listingFile_ = std::move(file); }
    // Writes the listing into the listing file, once, when it was read from the folders
    // once they had settled and is unchanged since; never fails.
    void saveListing();

    // Deliveries, each returning the new message's identifier.
    std::string deliver(std::string_view message);
    std::string deliverFrom(int fd);
    std::string deliverFrom(std::istream& in);
    PendingDelivery beginDelivery() const { return PendingDelivery(folder_); }

    // Every message of new/ and cur/ but those flagged T (trashed), sorted by identifier (delivery order): a copy, so it
    // stays good while the mailbox changes. To walk a big mailbox, use next().
    std::vector<MessageEntry> messages();
    // Rereads the listing when the folders changed.
    void update() { refreshIfChanged(); }
    // As of the last look; takes none.
    std::optional<ChangeMark> changeMark() const;
    // Whether the listing as last read (no look at the folders) holds the message id in a
    // file whose name without flags is baseName.
    bool lists(std::string_view id, std::string_view baseName) const;
    // The first message whose identifier sorts after seed (the first of all for an empty
    // seed), passing over read ones when unreadOnly; null at the end.
    std::optional<MessageEntry> next(std::string_view seed, bool unreadOnly = false);
    std::optional<MessageEntry> find(std::string_view id);
    // The same into an entry of the caller's, whose room is used again (a walk makes no
    // new texts per message); false, with into as it was, when there is none.
    bool next(std::string_view seed, bool unreadOnly, MessageEntry& into);
    bool find(std::string_view id, MessageEntry& into);
    // Up to count messages that follow the one of identifier id, in order (one look at the
    // folders for them all), into the first entries of into (grown when it has too few),
    // reusing their room; gives how many it filled.
    size_t following(std::string_view id, size_t count, std::vector<MessageEntry>& into);
    // Opens a message for reading (never following a symbolic link); null when it is gone.
    std::optional<MessageFile> open(std::string_view id);
    // Opens the file where this mailbox's listing saw entry, as open() does but without
    // looking at the listing again, telling what file it is when identity is given; -1
    // when it is no longer there (open() then finds where it went). The caller closes the
    // descriptor.
    int openListed(const MessageEntry& entry, FileIdentity* identity = nullptr);
    // What the file where the listing saw entry is now, without opening it; null when it
    // is no longer there or no regular file.
    std::optional<FileIdentity> identify(const MessageEntry& entry);

    // Sets the S flag, moving the message from new/ to cur/; false when it is gone.
    bool markSeen(std::string_view id);
    // Removes the message; false when it is gone.
    bool remove(std::string_view id);

private:
    using Listed = ListedMessage;
    struct FolderStamp {
        FolderState newFolder;
        FolderState curFolder;
        bool settled = false;
    };
    // new/ and cur/ kept open, so that a look at them needs no path lookup; shared by
    // copies of the Mailbox.
    struct OpenFolders;

    bool listingIsCurrent();
    void refresh();
    // Reads the listing from the folders, which were in stamp's state just before.
    void readFolders(const FolderStamp& stamp, std::vector<Listed>& entries, std::string& names) const;
    void refreshIfChanged();
    FolderStamp stampNow();
    // The watch that tells whether the listing is current; null when the folders' times
    // have to.
    FolderWatch* listingWatch() const;
    // Starts a watch once the folders' times were looked at often enough.
    void watchWhenDue();
    // Takes what tells of a change this object made and recorded itself, in the files
    // named ownNames, so that the change alone does not make the listing look stale.
    void adoptOwnChange(const std::vector<std::string>& ownNames);
    static void reserveListing(const FolderStamp& stamp, std::vector<Listed>& entries, std::string& names);
    // Reads one of new/ and cur/ into listing, their names into names.
    static void listFolder(const std::filesystem::path& folder, bool isNew, std::vector<Listed>& listing,
                           std::string& names);
    static void putNamesInListingOrder(std::vector<Listed>& entries, std::string& names);

    Listed* lookup(std::string_view id);
    const Listed* lookup(std::string_view id) const;
    std::string_view nameOf(const Listed& listed) const;
    std::string pathOf(const Listed& listed) const;
    MessageEntry entryOf(const Listed& listed) const;
    void fillEntry(const Listed& listed, MessageEntry& entry) const;
    // Where the first message after seed is in the listing.
    size_t positionAfter(std::string_view seed) const;
    size_t firstAfter(const IdentifierKey& key) const;
    void forgetHint();
    // Renames a message to carry flags, in cur/; false when it is gone.
    bool moveWithFlags(const Listed& listed, const std::string& flags);

    std::filesystem::path folder_;
    std::string newPrefix_;  // the paths of new/ and cur/, each with a slash after it
    std::string curPrefix_;
    std::shared_ptr<OpenFolders> open_;
    std::vector<Listed> listing_;  // sorted by identifier
    std::string names_;            // the listed file names, one after the other
    FolderStamp stamp_;
    uint64_t watchAtListing_ = 0;    // the watch that saw the listing current (its id), or 0
    uint64_t changesAtListing_ = 0;  // that watch's count then
    uint64_t timedLooks_ = 0;
    size_t nextHint_ = 0;  // the place after the message next() gave last
    std::string hintId_;   // that message's identifier; empty once the listing changed
    bool listed_ = false;
    std::filesystem::path listingFile_;  // empty when none is kept
    bool listingUnsaved_ = false;        // read from settled folders, unchanged, not yet in listingFile_
};

}  // namespace postoffice
