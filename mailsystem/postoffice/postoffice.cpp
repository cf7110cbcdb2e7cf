/*
 * Makes a post office folder, checks and opens an existing one, and leads from accounts to their
 * Maildirs and cache files. Nearly everything goes through database(), which on first use checks
 * the folders, opens the database and tries to finish recorded deliveries, then keeps the
 * connection for later calls. init() sets that connection itself, after taking the folder.
 * Settings and accounts change inside transactions, and a new account is tied to its Maildir so
 * that neither is meant to stand without the other.
 */
#include "postoffice.h"

#include "delivery.h"
#include "directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>

namespace postoffice {

namespace {

// These names are looked up under the post office's folder, so changing one would cut off post
// offices that already exist.
constexpr const char* databaseName = "postoffice.db";
constexpr const char* mailFolderName = "mail";
constexpr const char* cacheFolderName = "cache";
constexpr size_t maxDomainLength = 253;

std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A variable set to nothing counts as unset, so defaultFolder() goes on to its next choice.
    if (value == nullptr || value[0] == '\0') return {};
    return value;
}

bool isDomainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// The status of path (itself, not what a link names, unless followLink); a missing path is
// no post office.
struct stat statusOf(const std::filesystem::path& path, bool followLink) {
    struct stat status;
    if ((followLink ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) == 0) return status;
    // Kept at once, because building the messages below may change errno.
    int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        throw Error(ErrorKind::NotInitialised, "no post office in " + path.parent_path().string() +
                                                   " (run \"ostrelle-po init\")");
    failWithErrno("cannot reach " + path.string(), error);
}

// The store opens and writes its files in the post office's folders: in a folder of another
// user, that user could plant links to the running user's files or read what is written.
void checkOwnFolder(const std::filesystem::path& folder, const struct stat& status) {
    if (!S_ISDIR(status.st_mode)) throw Error(ErrorKind::Invalid, folder.string() + " is not a folder");
    // The effective user is compared, as that is the one the system checks when files are opened.
    if (status.st_uid != ::geteuid())
        throw Error(ErrorKind::Denied, folder.string() +
                                           " belongs to another user: a post office is used only by the user who owns it");
}

bool isEmptyFolder(const std::filesystem::path& folder) {
    // The pointer closes the listing on each way out, including the early return at the first
    // entry found.
    std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.c_str()), ::closedir);
    if (!listing) failWithErrno("cannot read " + folder.string(), errno);
    while (const dirent* entry = ::readdir(listing.get()))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) return false;
    return true;
}

// The post office's own folder: made anew, or an empty folder of the running user taken
// over. A folder that holds anything is never taken, and its mode never changed.
void takeFolder(const std::filesystem::path& folder, bool holdsPostOffice) {
    // A failure to make the parents is not reported here: mkdir below then fails too and gives the
    // reason.
    std::error_code error;
    if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
    // Making the folder is itself the test for whether it exists, so no other process can slip in
    // between a test and the making.
    if (::mkdir(folder.c_str(), 0700) == 0) return;
    if (errno != EEXIST) failWithErrno("cannot create " + folder.string(), errno);
    checkOwnFolder(folder, statusOf(folder, true));
    // Asked before the test for emptiness, since a folder with a database in it is never empty and
    // would get the less telling message.
    if (holdsPostOffice) throw Error(ErrorKind::Exists, "a post office already exists in " + folder.string());
    if (!isEmptyFolder(folder))
        throw Error(ErrorKind::Invalid, folder.string() + " is not empty: a post office is made only in a new or empty folder");
    // Comes last, once the folder is known to be the user's own and empty, so a refused folder
    // keeps its mode.
    if (::chmod(folder.c_str(), 0700) != 0) failWithErrno("cannot make " + folder.string() + " private", errno);
}

void makePrivateFolder(const std::filesystem::path& folder) {
    // Here a folder that already exists is an error, unlike in takeFolder().
    if (::mkdir(folder.c_str(), 0700) != 0) failWithErrno("cannot create " + folder.string(), errno);
}

void createSchema(Database& database) {
    // Holds one row per setting, such as 'domain' and 'sendmail'; the primary key lets INSERT OR
    // REPLACE overwrite an earlier value.
    database.execute("CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
    Accounts::createSchema(database);
    createDeliverySchema(database);
}

}  // namespace

bool isValidDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > maxDomainLength) return false;
    // Counts the characters since the last dot. "example.org" counts 7, starts again and ends at
    // 3, so it passes; "a..b" fails at its second dot and "org." at the end. A single label such
    // as "localhost" is accepted.
    size_t labelLength = 0;
    for (char c : domain) {
        if (c == '.') {
            if (labelLength == 0) return false;
            labelLength = 0;
        } else if (isDomainCharacter(c)) {
            ++labelLength;
        } else {
            return false;
        }
    }
    return labelLength != 0;
}

std::filesystem::path PostOffice::defaultFolder() {
    // This variable names the folder itself, while the two after it name a base to which the usual
    // subfolders are added.
    if (auto named = fromEnvironment("OSTRELLE_POSTOFFICE"); !named.empty()) return named;
    if (auto data = fromEnvironment("XDG_DATA_HOME"); !data.empty()) return data / "ostrelle" / "postoffice";
    if (auto home = fromEnvironment("HOME"); !home.empty())
        return home / ".local" / "share" / "ostrelle" / "postoffice";
    throw Error(ErrorKind::NotInitialised, "no post office folder: set OSTRELLE_POSTOFFICE or HOME");
}

// Touches nothing on disk, so an object can be made for a folder that init() has yet to create.
PostOffice::PostOffice(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path PostOffice::databaseFile() const { return folder_ / databaseName; }

bool PostOffice::exists() const {
    std::error_code error;
    // With the error argument nothing is thrown: a folder that cannot be searched counts as
    // holding no post office.
    return std::filesystem::is_regular_file(databaseFile(), error);
}

void PostOffice::init(std::string_view domain) {
    // Tested before anything is made, so a bad domain leaves the disk as it was.
    if (!isValidDomain(domain)) throw Error(ErrorKind::Invalid, "not a domain name: " + std::string(domain));
    takeFolder(folder_, exists());
    makePrivateFolder(folder_ / mailFolderName);
    // Set before the directory is made below, so that database() returns this connection and skips
    // its first-use checks and delivery completion.
    database_ = std::make_unique<Database>(databaseFile(), true);
    // Tables, public list and domain are committed together, so the database does not end up with
    // only some of them.
    Transaction transaction(*database_);
    createSchema(*database_);
    // The directory and its public list are made now, not at the first logon: logging on
    // then writes nothing, and works on a full disk.
    Directory(*this).publicBook();
    database_->prepare("INSERT OR REPLACE INTO settings (name, value) VALUES ('domain', ?1)").bind(1, domain).run();
    transaction.commit();
    // Kept only after the commit, so a failed init() leaves no domain in memory that was never
    // stored.
    domain_ = std::string(domain);
}

void PostOffice::checkReachable() const {
    // The post office's folder may be reached through a link, but the database file and mail
    // folder may not: for those the link itself is examined, and it is neither a regular file nor
    // a folder.
    checkOwnFolder(folder_, statusOf(folder_, true));
    if (!S_ISREG(statusOf(databaseFile(), false).st_mode))
        throw Error(ErrorKind::Invalid, databaseFile().string() + " is not a database file");
    checkOwnFolder(folder_ / mailFolderName, statusOf(folder_ / mailFolderName, false));
}

Database& PostOffice::database() {
    if (!database_) {
        checkReachable();
        // If the checks or the opening throw, database_ stays empty and the next call starts over.
        database_ = std::make_unique<Database>(databaseFile());
        try {
            completeRecordedDeliveries(*database_, folder_);
        } catch (const Error&) {
            // What cannot be finished now (a full disk, say) the next process finishes.
        }
    }
    return *database_;
}

std::string PostOffice::domain() {
    if (!domain_) {
        Statement query = database().prepare("SELECT value FROM settings WHERE name = 'domain'");
        // The default is kept as well when no row exists. Once read, the domain is not read again
        // by this object, even if another process changes it.
        domain_ = query.step() ? query.text(0) : std::string(defaultDomain);
    }
    return *domain_;
}

std::optional<std::filesystem::path> PostOffice::sendmail() {
    // Read afresh on each call, unlike the domain, so a changed setting takes effect at once.
    Statement query = database().prepare("SELECT value FROM settings WHERE name = 'sendmail'");
    if (!query.step()) return std::nullopt;
    return std::filesystem::path(query.text(0));
}

void PostOffice::setSendmail(const std::optional<std::filesystem::path>& program) {
    // The program is tested only when it is set; it may be gone by the time it is used. Null skips
    // the test and removes the setting.
    if (program && (!program->is_absolute() || ::access(program->c_str(), X_OK) != 0))
        throw Error(ErrorKind::Invalid, "not an executable file given by its absolute path: " + program->string());
    Transaction transaction(database());
    if (program)
        database().prepare("INSERT OR REPLACE INTO settings (name, value) VALUES ('sendmail', ?1)").bind(1, program->string()).run();
    else
        database().execute("DELETE FROM settings WHERE name = 'sendmail'");
    transaction.commit();
}

Account PostOffice::addWithMaildir(const std::function<Account()>& add) {
    // All or nothing: the account is committed only once its Maildir stands, and a Maildir
    // made here goes again when the account cannot be added.
    Transaction transaction(database());
    // Runs inside the transaction, so the new row can still be dropped if the Maildir fails. The
    // account it returns supplies the login that names the folder.
    Account account = add();
    const std::filesystem::path folder = maildir(account);
    // False when the folder was already there, so that a failure below does not delete mail that
    // an earlier Maildir holds.
    const bool madeHere = ::mkdir(folder.c_str(), 0700) == 0;
    try {
        Mailbox created(folder);
        Directory(*this).personalBook(account.id);
        // The last step that can fail, so any failure before it leaves the account uncommitted.
        transaction.commit();
    } catch (...) {
        // Errors in the clean-up are dropped so that the caller gets the first failure, which is
        // thrown on below.
        std::error_code ignored;
        if (madeHere) std::filesystem::remove_all(folder, ignored);
        throw;
    }
    return account;
}

Account PostOffice::addAccount(std::string_view login, std::string_view displayName,
                               const std::optional<std::string>& password) {
    // The account is added when addWithMaildir() calls the function, not here, so it falls within
    // that transaction.
    return addWithMaildir([&] { return accounts().add(login, displayName, password); });
}

Account PostOffice::addRemoteAccount(std::string_view login, std::string_view displayName,
                                     const RemoteAccount& remote) {
    return addWithMaildir([&] { return RemoteAccounts(database()).add(login, displayName, remote); });
}

std::filesystem::path PostOffice::maildir(const Account& account) const {
    // The login becomes part of a path, so it is tested here again, whatever the account was
    // filled from.
    if (!isValidLogin(account.login)) throw Error(ErrorKind::Invalid, "not a login: " + account.login);
    return folder_ / mailFolderName / account.login;
}

std::filesystem::path PostOffice::envelopeCacheFile(const Account& account) const {
    if (!isValidLogin(account.login)) throw Error(ErrorKind::Invalid, "not a login: " + account.login);
    // Login "ann" gives "ann.envelopes" in the cache folder. Only the path is made: init() does
    // not create that folder, and neither does this.
    return folder_ / cacheFolderName / (account.login + ".envelopes");
}

Mailbox PostOffice::mailbox(std::string_view login) {
    std::optional<Account> account = accounts().find(login);
    // An unknown login stops here; going on would let the Mailbox constructor create a Maildir
    // that belongs to no account.
    if (!account) throw Error(ErrorKind::NotFound, "no account " + std::string(login));
    return mailbox(*account);
}

}  // namespace postoffice
