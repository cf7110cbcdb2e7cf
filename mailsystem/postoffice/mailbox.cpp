#include "mailbox.h"

#include "folder_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

namespace postoffice {

namespace {

// Block size for copying a message in: large enough to be quick, small enough that a
// message of any size is never held in memory.
constexpr size_t copyBlockSize = 64 * 1024;
// Attempts at a fresh tmp/ name before giving up (each takes a new counter value).
constexpr int uniqueNameAttempts = 100;
constexpr const char* flagsMarker = ":2,";

[[noreturn]] void failWithErrno(const std::string& what) { postoffice::failWithErrno(what, errno); }

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

void syncFolder(const std::filesystem::path& folder) {
    Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) failWithErrno("cannot sync " + folder.string());
}

void makeFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) failWithErrno("cannot create " + folder.string());
}

void sortFlags(std::string& flags) {
    std::sort(flags.begin(), flags.end());
    flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
}

std::string sortedFlags(std::string flags) {
    sortFlags(flags);
    return flags;
}

// The flags of a file name "unique:info": the letters of an info "2,FLAGS", sorted; an
// info of any other kind has none, and is replaced by "2,FLAGS" when flags are set. No info
// holds a colon (a unique name should not either).
std::string_view flagsPart(std::string_view name) {
    size_t colon = name.rfind(':');
    if (colon == std::string_view::npos || !name.substr(colon).starts_with(flagsMarker)) return {};
    return name.substr(colon + 3);
}

std::string flagsOfName(std::string_view name) { return sortedFlags(std::string(flagsPart(name))); }

// flagsOfName into out, reusing its room.
void assignFlagsOfName(std::string& out, std::string_view name) {
    out.assign(flagsPart(name));
    sortFlags(out);
}

bool hasFlag(std::string_view name, char flag) { return flagsPart(name).find(flag) != std::string_view::npos; }

bool unreadName(std::string_view name) { return !hasFlag(name, 'S'); }

std::string hostPart() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "localhost";
    std::string safe;
    for (const char* c = host; *c != '\0'; ++c) {
        bool plain = std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '_' || *c == '.';
        safe += plain ? *c : '_';
    }
    return safe;
}

// The time for a new name: never earlier than or equal to the previous one of this process,
// so that the process's own deliveries sort in the order they were made.
struct timeval deliveryTime() {
    static std::mutex lock;
    static struct timeval previous {};
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    std::lock_guard guard(lock);
    if (now.tv_sec < previous.tv_sec || (now.tv_sec == previous.tv_sec && now.tv_usec <= previous.tv_usec)) {
        now = previous;
        if (++now.tv_usec == 1000000) {
            now.tv_usec = 0;
            ++now.tv_sec;
        }
    }
    previous = now;
    return now;
}

// A name no other delivery uses: time, process and a counter of this process.
std::string uniqueName() {
    static std::atomic<uint64_t> counter{0};
    struct timeval now = deliveryTime();
    return std::to_string(now.tv_sec) + ".M" + std::to_string(now.tv_usec) + "P" + std::to_string(::getpid()) +
           "Q" + std::to_string(++counter) + "." + hostPart();
}

FileIdentity identityOf(const struct stat& status) {
    return FileIdentity{static_cast<uint64_t>(status.st_ino), static_cast<uint64_t>(status.st_size)};
}

FolderState folderStateOf(const struct stat& status) {
    return FolderState{status.st_mtim, status.st_ctim, status.st_size, status.st_dev, status.st_ino};
}

int openFolder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) failWithErrno("cannot open " + folder.string());
    return fd;
}

// How far a file time can lag the clock: the kernel stamps files from a clock that moves
// in ticks; twice its tick, and never less than 10 ms, leaves room to spare.
long fileTimeLagNanoseconds() {
    static const long lag = [] {
        struct timespec tick {};
        if (::clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0 || tick.tv_sec != 0) return 1'000'000'000L;
        return std::max(2 * tick.tv_nsec, 10'000'000L);
    }();
    return lag;
}

// Whether every change after the moment looked gives a folder last changed at time a new
// time. File systems that keep whole seconds only (no nanoseconds) need the next second.
bool changesShowAfter(const struct timespec& time, const struct timespec& looked) {
    if (time.tv_nsec == 0) return time.tv_sec < looked.tv_sec;
    long lag = fileTimeLagNanoseconds();
    struct timespec bound = looked;
    bound.tv_nsec -= lag;
    while (bound.tv_nsec < 0) {
        bound.tv_nsec += 1'000'000'000L;
        --bound.tv_sec;
    }
    return time.tv_sec < bound.tv_sec || (time.tv_sec == bound.tv_sec && time.tv_nsec < bound.tv_nsec);
}

}  // namespace

MessageFile::~MessageFile() {
    if (fd_ >= 0) ::close(fd_);
}

MessageFile::MessageFile(MessageFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), entry_(std::move(other.entry_)), identity_(other.identity_) {}

int MessageFile::release() { return std::exchange(fd_, -1); }

namespace {

// Removes the files of tmp/ last changed longer than PendingDelivery::staleAfter ago: what
// writers that died left behind. Nothing is reported: another delivery may remove them too.
void removeStaleFiles(const std::filesystem::path& tmp) {
    std::unique_ptr<DIR, int (*)(DIR*)> open(::opendir(tmp.c_str()), ::closedir);
    if (!open) return;
    const std::time_t bound =
        std::time(nullptr) - std::chrono::duration_cast<std::chrono::seconds>(PendingDelivery::staleAfter).count();
    int folder = ::dirfd(open.get());
    while (const struct dirent* item = ::readdir(open.get())) {
        if (item->d_type != DT_REG && item->d_type != DT_UNKNOWN) continue;
        struct stat status {};
        if (::fstatat(folder, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        if (status.st_mtime < bound) ::unlinkat(folder, item->d_name, 0);
    }
}

}  // namespace

namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace

bool moveIntoNew(const std::filesystem::path& maildir, const std::string& name) {
    std::filesystem::path from = maildir / "tmp" / name;
    std::filesystem::path to = maildir / "new" / name;
    // link() refuses to replace a message that might already carry this name; where the
    // file system has no hard links, rename() is the fallback.
    if (::link(from.c_str(), to.c_str()) == 0 || (errno == EEXIST && sameFile(from, to))) {
        ::unlink(from.c_str());  // a process that died between link and unlink left both
    } else if (errno == ENOENT) {
        return false;
    } else if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EXDEV) {
        failWithErrno("cannot deliver into " + to.string());
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
        if (errno == ENOENT) return false;
        failWithErrno("cannot deliver into " + to.string());
    }
    syncFolder(maildir / "new");
    return true;
}

PendingDelivery::PendingDelivery(const std::filesystem::path& maildir) : maildir_(maildir) {
    removeStaleFiles(maildir_ / "tmp");
    for (int attempt = 0; attempt < uniqueNameAttempts && fd_ < 0; ++attempt) {
        name_ = uniqueName();
        fd_ = ::open((maildir_ / "tmp" / name_).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && errno != EEXIST) failWithErrno("cannot create a message in " + (maildir_ / "tmp").string());
    }
    if (fd_ < 0) throw Error(ErrorKind::Storage, "no free message name in " + (maildir_ / "tmp").string());
}

PendingDelivery::PendingDelivery(PendingDelivery&& other) noexcept
    : maildir_(std::move(other.maildir_)),
      name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      committed_(std::exchange(other.committed_, true)),
      recorded_(other.recorded_) {}

PendingDelivery::~PendingDelivery() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !recorded_) ::unlink((maildir_ / "tmp" / name_).c_str());
}

void PendingDelivery::write(const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd_, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) failWithErrno("cannot write a message");
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

void PendingDelivery::copyFrom(int fd) {
    std::vector<char> block(copyBlockSize);
    for (;;) {
        ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failWithErrno("cannot read the message");
        if (got == 0) return;
        write(block.data(), static_cast<size_t>(got));
    }
}

void PendingDelivery::copyFrom(std::istream& in) {
    std::vector<char> block(copyBlockSize);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        write(block.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) throw Error(ErrorKind::Storage, "cannot read the message");
}

void PendingDelivery::copyOf(const PendingDelivery& other) {
    loff_t from = 0;
    for (;;) {
        ssize_t copied = ::copy_file_range(other.fd_, &from, fd_, nullptr, size_t{1} << 30, 0);
        if (copied == 0) return;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        if (errno != ENOSYS && errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP)
            failWithErrno("cannot copy a message");
        break;  // no copying in the kernel here: through memory, from where it stopped
    }
    if (::lseek(other.fd_, from, SEEK_SET) != from) failWithErrno("cannot read the message");
    copyFrom(other.fd_);
}

void PendingDelivery::sync() {
    if (::fsync(fd_) != 0) failWithErrno("cannot sync a message");
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) failWithErrno("cannot write a message");
}

std::string PendingDelivery::publish() {
    if (!moveIntoNew(maildir_, name_) && !recorded_)
        throw Error(ErrorKind::Storage, "a message vanished from " + (maildir_ / "tmp").string());
    committed_ = true;
    return messageIdentifier(name_, {});
}

std::string PendingDelivery::commit() {
    sync();
    return publish();
}

struct Mailbox::OpenFolders {
    explicit OpenFolders(const std::filesystem::path& maildir)
        : newFolder(openFolder(maildir / "new")),
          curFolder(openFolder(maildir / "cur")) {}
    Descriptor newFolder;
    Descriptor curFolder;
    std::unique_ptr<FolderWatch> watch;  // null until due, and where notices cannot be had
    bool watchTried = false;
};

void Mailbox::listFolder(const std::filesystem::path& folder, bool isNew, std::vector<Listed>& listing,
                         std::string& names) {
    std::unique_ptr<DIR, int (*)(DIR*)> open(::opendir(folder.c_str()), ::closedir);
    if (!open) failWithErrno("cannot read " + folder.string());
    DIR* directory = open.get();
    while (const struct dirent* item = ::readdir(directory)) {
        std::string_view name = item->d_name;
        if (name.empty() || name.front() == '.') continue;
        struct stat status {};
        bool statted = false;
        if (item->d_type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(directory), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(status.st_mode)) continue;
            statted = true;
        } else if (item->d_type != DT_REG) {
            continue;
        }
        std::string_view baseName = name.substr(0, name.rfind(':'));
        if (hasFlag(name, 'T')) continue;  // trashed: on its way out
        std::optional<uint64_t> seconds = nameSeconds(baseName);
        if (!seconds && !statted && ::fstatat(::dirfd(directory), item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // gone since the folder was read
        if (name.size() > UINT16_MAX || names.size() > UINT32_MAX - name.size())
            continue;  // no such name comes from a file system: a name is at most 255 bytes
        IdentifierParts parts = identifierParts(baseName, seconds, status.st_mtim);
        Listed listed{};
        listed.delivered = seconds ? static_cast<std::time_t>(*seconds) : status.st_mtim.tv_sec;
        listed.hash = parts.hash;
        listed.inode = statted ? static_cast<uint64_t>(status.st_ino) : static_cast<uint64_t>(item->d_ino);
        listed.microseconds = parts.microseconds;
        listed.nameOffset = static_cast<uint32_t>(names.size());
        listed.nameLength = static_cast<uint16_t>(name.size());
        listed.baseLength = static_cast<uint16_t>(baseName.size());
        listed.inNew = isNew;
        names.append(name);
        listing.push_back(listed);
    }
}

std::string_view Mailbox::nameOf(const Listed& listed) const {
    return std::string_view(names_).substr(listed.nameOffset, listed.nameLength);
}

std::string Mailbox::pathOf(const Listed& listed) const {
    std::string path = listed.inNew ? newPrefix_ : curPrefix_;
    path += nameOf(listed);
    return path;
}

MessageEntry Mailbox::entryOf(const Listed& listed) const {
    MessageEntry entry;
    fillEntry(listed, entry);
    return entry;
}

void Mailbox::fillEntry(const Listed& listed, MessageEntry& entry) const {
    std::string_view name = nameOf(listed);
    assignIdentifier(entry.id, listed.identifier());
    entry.path.assign(listed.inNew ? newPrefix_ : curPrefix_).append(name);
    entry.baseName.assign(name.substr(0, listed.baseLength));
    assignFlagsOfName(entry.flags, name);
    entry.inNew = listed.inNew;
    entry.delivered = listed.delivered;
    entry.inode = listed.inode;
}

Mailbox::Mailbox(std::filesystem::path folder)
    : folder_(std::move(folder)), newPrefix_((folder_ / "new").string() + "/"), curPrefix_((folder_ / "cur").string() + "/") {
    makeFolder(folder_);
    for (const char* part : {"cur", "new", "tmp"}) makeFolder(folder_ / part);
    open_ = std::make_shared<OpenFolders>(folder_);
}

std::string Mailbox::deliver(std::string_view message) {
    PendingDelivery delivery(folder_);
    delivery.write(message.data(), message.size());
    return delivery.commit();
}

std::string Mailbox::deliverFrom(int fd) {
    PendingDelivery delivery(folder_);
    delivery.copyFrom(fd);
    return delivery.commit();
}

std::string Mailbox::deliverFrom(std::istream& in) {
    PendingDelivery delivery(folder_);
    delivery.copyFrom(in);
    return delivery.commit();
}

Mailbox::FolderStamp Mailbox::stampNow() {
    struct stat newStatus {};
    struct stat curStatus {};
    bool looked = ::fstat(open_->newFolder.get(), &newStatus) == 0 && ::fstat(open_->curFolder.get(), &curStatus) == 0;
    if (!looked || newStatus.st_nlink == 0 || curStatus.st_nlink == 0) {
        // Removed (and perhaps made again) under the open folders: open them anew.
        open_ = std::make_shared<OpenFolders>(folder_);
        if (::fstat(open_->newFolder.get(), &newStatus) != 0 || ::fstat(open_->curFolder.get(), &curStatus) != 0)
            failWithErrno("cannot read " + folder_.string());
    }
    FolderStamp stamp;
    stamp.newFolder = folderStateOf(newStatus);
    stamp.curFolder = folderStateOf(curStatus);
    return stamp;
}

FolderWatch* Mailbox::listingWatch() const {
    FolderWatch* watch = open_->watch.get();
    return watch != nullptr && watch->id() == watchAtListing_ && watch->usable() ? watch : nullptr;
}

std::optional<Mailbox::ChangeMark> Mailbox::changeMark() const {
    FolderWatch* watch = listingWatch();
    if (watch == nullptr) return std::nullopt;
    return ChangeMark{watch->id(), watch->counted()};
}

void Mailbox::watchWhenDue() {
    if (open_->watchTried || (++timedLooks_ < looksBeforeWatching && listing_.size() < listingWorthWatching)) return;
    open_->watchTried = true;
    open_->watch = FolderWatch::start(folder_ / "new", folder_ / "cur");
}

bool Mailbox::listingIsCurrent() {
    if (!listed_) return false;
    if (FolderWatch* watch = listingWatch()) {
        uint64_t changes = watch->changes();
        return watch->usable() && changes == changesAtListing_;
    }
    if (!stamp_.settled) return false;
    // Notices taken before the folders' times: what the times show, the watch need not.
    watchWhenDue();
    FolderWatch* watch = open_->watch && open_->watch->usable() ? open_->watch.get() : nullptr;
    uint64_t watchId = watch != nullptr ? watch->id() : 0;
    uint64_t changes = watch != nullptr ? watch->changes() : 0;
    FolderStamp now = stampNow();
    bool current = sameFolderState(now.newFolder, stamp_.newFolder) && sameFolderState(now.curFolder, stamp_.curFolder);
    if (current && watch != nullptr && open_->watch && open_->watch->id() == watchId) {
        watchAtListing_ = watchId;
        changesAtListing_ = changes;
    }
    return current;
}

void Mailbox::reserveListing(const FolderStamp& stamp, std::vector<Listed>& entries, std::string& names) {
    // A folder's size grows with the names in it on the usual file systems, each name
    // taking at least this much: room for that many is made at once, so that a large
    // mailbox's listing is not grown again and again, each time copied and its old room
    // left behind in the heap. Room never written is never made resident.
    constexpr off_t leastPerName = 28;
    constexpr off_t mostBytes = off_t{64} << 20;
    off_t bytes = std::clamp<off_t>(stamp.newFolder.size + stamp.curFolder.size, 0, mostBytes);
    try {
        entries.reserve(static_cast<size_t>(bytes / leastPerName));
        names.reserve(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        // Only a guess: the listing grows as it needs.
    }
}

void Mailbox::putNamesInListingOrder(std::vector<Listed>& entries, std::string& names) {
    // A walk reads the names in identifier order, twice a message: laid out in that order,
    // each is read where the one before ended, not anywhere in megabytes. The names are
    // copied out through scratch room mapped here rather than taken from the C heap, whose
    // choice of what it maps itself would otherwise follow this one large block.
    size_t total = 0;
    for (const Listed& listed : entries) total += listed.nameLength;
    if (total == 0) return;
    void* room = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return;  // left as read: the same names, found where they lie
    char* scratch = static_cast<char*>(room);
    uint32_t offset = 0;
    for (Listed& listed : entries) {
        std::memcpy(scratch + offset, names.data() + listed.nameOffset, listed.nameLength);
        listed.nameOffset = offset;
        offset += listed.nameLength;
    }
    names.assign(scratch, total);
    ::munmap(room, total);
}

void Mailbox::readFolders(const FolderStamp& stamp, std::vector<Listed>& entries, std::string& names) const {
    reserveListing(stamp, entries, names);
    listFolder(folder_ / "cur", false, entries, names);
    listFolder(folder_ / "new", true, entries, names);
    // cur/ sorts first, so that a message seen in both folders (mid-move) counts once.
    std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) {
        int order = compareIdentifiers(a.identifier(), b.identifier());
        return order != 0 ? order < 0 : a.inNew < b.inNew;
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Listed& a, const Listed& b) { return compareIdentifiers(a.identifier(), b.identifier()) == 0; }),
                  entries.end());
    putNamesInListingOrder(entries, names);
}

void Mailbox::refresh() {
    if (open_->watch && !open_->watch->usable()) open_ = std::make_shared<OpenFolders>(folder_);  // anew
    // The notices before the folders' state: a change made while the listing is read or
    // taken from its file shows at the next look.
    watchAtListing_ = 0;
    if (open_->watch && open_->watch->usable()) {
        changesAtListing_ = open_->watch->changes();
        watchAtListing_ = open_->watch->id();
    }
    // File times are coarse (a clock tick, whole seconds on some file systems): a change in
    // the same tick as the listing could leave a folder's time unchanged, so a listing only
    // counts as settled when it began more than a tick (a second, where times have no
    // nanoseconds) after both folders' last change. Until then every look rereads them.
    struct timespec started {};
    ::clock_gettime(CLOCK_REALTIME, &started);
    FolderStamp stamp = stampNow();
    std::vector<Listed> entries;
    std::string names;
    // Only a settled listing is kept in the file, so one recorded for this state is current.
    bool kept = !listingFile_.empty() && readListingFile(listingFile_, stamp.newFolder, stamp.curFolder, entries, names);
    if (!kept) readFolders(stamp, entries, names);
    stamp.settled = kept || (changesShowAfter(stamp.newFolder.modified, started) &&
                             changesShowAfter(stamp.newFolder.changed, started) &&
                             changesShowAfter(stamp.curFolder.modified, started) &&
                             changesShowAfter(stamp.curFolder.changed, started));
    listing_ = std::move(entries);
    forgetHint();
    names_ = std::move(names);
    stamp_ = stamp;
    listed_ = true;
    listingUnsaved_ = !kept && stamp.settled;
}

void Mailbox::saveListing() {
    if (!listingUnsaved_ || listingFile_.empty()) return;
    writeListingFile(listingFile_, stamp_.newFolder, stamp_.curFolder, listing_, names_);
    listingUnsaved_ = false;
}

void Mailbox::refreshIfChanged() {
    if (!listingIsCurrent()) refresh();
}

std::vector<MessageEntry> Mailbox::messages() {
    refreshIfChanged();
    std::vector<MessageEntry> entries;
    entries.reserve(listing_.size());
    for (const Listed& listed : listing_) entries.push_back(entryOf(listed));
    return entries;
}

bool Mailbox::lists(std::string_view id, std::string_view baseName) const {
    const Listed* listed = lookup(id);
    return listed != nullptr && nameOf(*listed).substr(0, listed->baseLength) == baseName;
}

Mailbox::Listed* Mailbox::lookup(std::string_view id) {
    return const_cast<Listed*>(std::as_const(*this).lookup(id));
}

const Mailbox::Listed* Mailbox::lookup(std::string_view id) const {
    IdentifierKey key(id);
    auto found = std::lower_bound(listing_.begin(), listing_.end(), key,
                                  [](const Listed& listed, const IdentifierKey& key) { return key.compare(listed.identifier()) > 0; });
    if (found == listing_.end() || key.compare(found->identifier()) != 0) return nullptr;
    return &*found;
}

std::optional<MessageEntry> Mailbox::next(std::string_view seed, bool unreadOnly) {
    MessageEntry entry;
    if (!next(seed, unreadOnly, entry)) return std::nullopt;
    return entry;
}

void Mailbox::forgetHint() {
    nextHint_ = 0;
    hintId_.clear();
}

size_t Mailbox::positionAfter(std::string_view seed) const {
    // A walk's seed is the message it was given last: the place after that one, unless the
    // listing changed since.
    size_t hint = nextHint_;
    if (hint > 0 && hint <= listing_.size() && seed == hintId_) return hint;
    IdentifierKey key(seed);
    if (hint > 0 && hint <= listing_.size() && key.compare(listing_[hint - 1].identifier()) >= 0 &&
        (hint == listing_.size() || key.compare(listing_[hint].identifier()) < 0))
        return hint;
    return firstAfter(key);
}

size_t Mailbox::firstAfter(const IdentifierKey& key) const {
    auto position = std::upper_bound(listing_.begin(), listing_.end(), key,
                                     [](const IdentifierKey& key, const Listed& listed) { return key.compare(listed.identifier()) < 0; });
    return static_cast<size_t>(position - listing_.begin());
}

bool Mailbox::next(std::string_view seed, bool unreadOnly, MessageEntry& into) {
    refreshIfChanged();
    for (size_t position = positionAfter(seed); position < listing_.size(); ++position) {
        const Listed& listed = listing_[position];
        if (unreadOnly && !unreadName(nameOf(listed))) continue;
        fillEntry(listed, into);
        nextHint_ = position + 1;
        hintId_ = into.id;
        return true;
    }
    return false;
}

size_t Mailbox::following(std::string_view id, size_t count, std::vector<MessageEntry>& into) {
    refreshIfChanged();
    size_t filled = 0;
    for (size_t position = firstAfter(IdentifierKey(id)); position < listing_.size() && filled < count; ++position, ++filled) {
        if (filled == into.size()) into.emplace_back();
        fillEntry(listing_[position], into[filled]);
    }
    return filled;
}

std::optional<MessageEntry> Mailbox::find(std::string_view id) {
    MessageEntry entry;
    if (!find(id, entry)) return std::nullopt;
    return entry;
}

bool Mailbox::find(std::string_view id, MessageEntry& into) {
    refreshIfChanged();
    const Listed* listed = lookup(id);
    if (listed == nullptr) return false;
    fillEntry(*listed, into);
    return true;
}

std::optional<MessageFile> Mailbox::open(std::string_view id) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0) {
            refreshIfChanged();
        } else {
            refresh();  // it may have moved between new/ and cur/ since the listing
        }
        const Listed* listed = lookup(id);
        if (listed == nullptr) return std::nullopt;
        MessageEntry entry = entryOf(*listed);
        int fd = ::open(entry.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            if (errno == ELOOP) return std::nullopt;
            failWithErrno("cannot open " + entry.path);
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            ::close(fd);
            return std::nullopt;
        }
        return MessageFile(fd, std::move(entry), identityOf(status));
    }
    return std::nullopt;
}

namespace {

// The file name at the end of a listed path (all of it for a bare name).
const char* listedName(const MessageEntry& entry) { return entry.path.c_str() + (entry.path.rfind('/') + 1); }

}  // namespace

int Mailbox::openListed(const MessageEntry& entry, FileIdentity* identity) {
    int folder = entry.inNew ? open_->newFolder.get() : open_->curFolder.get();
    int fd = ::openat(folder, listedName(entry), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (identity != nullptr) *identity = identityOf(status);
    return fd;
}

std::optional<FileIdentity> Mailbox::identify(const MessageEntry& entry) {
    int folder = entry.inNew ? open_->newFolder.get() : open_->curFolder.get();
    struct stat status {};
    if (::fstatat(folder, listedName(entry), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return identityOf(status);
}

void Mailbox::adoptOwnChange(const std::vector<std::string>& ownNames) {
    // The listing was current just before this object's own change and now holds it. The
    // notices tell whether anything else happened meanwhile; the folders' times cannot (the
    // change of another process in the few microseconds between the two looks is not told
    // apart), but any later change moves them on.
    if (FolderWatch* watch = listingWatch()) {
        bool wasCurrent = watch->counted() == changesAtListing_;
        bool onlyOwn = watch->takeOnly(ownNames);
        if (wasCurrent && onlyOwn && watch->usable()) changesAtListing_ = watch->counted();
    }
    bool settled = stamp_.settled;
    stamp_ = stampNow();
    stamp_.settled = settled;
    listingUnsaved_ = false;  // the new stamp may hold another's change beside this one
}

bool Mailbox::moveWithFlags(const Listed& listed, const std::string& flags) {
    std::string path = pathOf(listed);
    std::string name = std::string(nameOf(listed).substr(0, listed.baseLength)) + flagsMarker + flags;
    std::filesystem::path target = folder_ / "cur" / name;
    if (target == path) return true;
    if (::rename(path.c_str(), target.c_str()) != 0) {
        if (errno == ENOENT) return false;
        failWithErrno("cannot move " + path);
    }
    return true;
}

bool Mailbox::markSeen(std::string_view id) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!listingIsCurrent() || attempt == 1) refresh();
        Listed* listed = lookup(id);
        if (listed == nullptr) return false;
        std::string oldName(nameOf(*listed));
        if (!listed->inNew && !unreadName(oldName)) return true;
        std::string flags = sortedFlags(flagsOfName(oldName) + "S");
        if (!moveWithFlags(*listed, flags)) continue;
        std::string newName = oldName.substr(0, listed->baseLength).append(flagsMarker).append(flags);
        if (names_.size() > UINT32_MAX - newName.size()) {
            refresh();  // no room for another name: a fresh listing holds it
            return true;
        }
        listed->nameOffset = static_cast<uint32_t>(names_.size());
        listed->nameLength = static_cast<uint16_t>(newName.size());
        listed->inNew = false;
        names_ += newName;
        adoptOwnChange({oldName, newName});
        return true;
    }
    return false;
}

bool Mailbox::remove(std::string_view id) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!listingIsCurrent() || attempt == 1) refresh();
        const Listed* listed = lookup(id);
        if (listed == nullptr) return false;
        std::string path = pathOf(*listed);
        if (::unlink(path.c_str()) != 0) {
            if (errno == ENOENT) continue;
            failWithErrno("cannot remove " + path);
        }
        std::string name(nameOf(*listed));
        listing_.erase(listing_.begin() + (listed - listing_.data()));
        forgetHint();
        adoptOwnChange({name});
        return true;
    }
    return false;
}

}  // namespace postoffice
