#include "postoffice.h"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

namespace postoffice {

namespace {

constexpr const char* databaseName = "postoffice.db";
constexpr const char* mailFolderName = "mail";
constexpr size_t maxDomainLength = 253;

std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') return {};
    return value;
}

bool isDomainCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

void makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw Error(ErrorKind::Storage, "cannot create " + folder.string() + ": " + error.message());
    ::chmod(folder.c_str(), 0700);
}

void createSchema(Database& database) {
    database.execute("CREATE TABLE IF NOT EXISTS settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)");
    Accounts::createSchema(database);
}

}  // namespace

bool isValidDomain(std::string_view domain) {
    if (domain.empty() || domain.size() > maxDomainLength) return false;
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
    if (auto named = fromEnvironment("OSTRELLE_POSTOFFICE"); !named.empty()) return named;
    if (auto data = fromEnvironment("XDG_DATA_HOME"); !data.empty()) return data / "ostrelle" / "postoffice";
    if (auto home = fromEnvironment("HOME"); !home.empty())
        return home / ".local" / "share" / "ostrelle" / "postoffice";
    throw Error(ErrorKind::NotInitialised, "no post office folder: set OSTRELLE_POSTOFFICE or HOME");
}

PostOffice::PostOffice(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path PostOffice::databaseFile() const { return folder_ / databaseName; }

bool PostOffice::exists() const {
    std::error_code error;
    return std::filesystem::is_regular_file(databaseFile(), error);
}

void PostOffice::init(std::string_view domain) {
    if (!isValidDomain(domain)) throw Error(ErrorKind::Invalid, "not a domain name: " + std::string(domain));
    if (exists()) throw Error(ErrorKind::Exists, "a post office already exists in " + folder_.string());
    makePrivateFolder(folder_);
    makePrivateFolder(folder_ / mailFolderName);
    database_ = std::make_unique<Database>(databaseFile(), true);
    ::chmod(databaseFile().c_str(), 0600);  // it holds the password hashes
    Transaction transaction(*database_);
    createSchema(*database_);
    database_->prepare("INSERT OR REPLACE INTO settings (name, value) VALUES ('domain', ?1)").bind(1, domain).run();
    transaction.commit();
}

Database& PostOffice::database() {
    if (!database_) {
        if (!exists())
            throw Error(ErrorKind::NotInitialised,
                        "no post office in " + folder_.string() + " (run \"ostrelle-po init\")");
        database_ = std::make_unique<Database>(databaseFile());
    }
    return *database_;
}

std::string PostOffice::domain() {
    Statement query = database().prepare("SELECT value FROM settings WHERE name = 'domain'");
    return query.step() ? query.text(0) : std::string(defaultDomain);
}

Account PostOffice::addAccount(std::string_view login, std::string_view displayName,
                               const std::optional<std::string>& password) {
    Account account = accounts().add(login, displayName, password);
    Mailbox created(maildir(account));
    return account;
}

Account PostOffice::addRemoteAccount(std::string_view login, std::string_view displayName,
                                     const RemoteAccount& remote) {
    Account account = RemoteAccounts(database()).add(login, displayName, remote);
    Mailbox created(maildir(account));
    return account;
}

std::filesystem::path PostOffice::maildir(const Account& account) const {
    if (!isValidLogin(account.login)) throw Error(ErrorKind::Invalid, "not a login: " + account.login);
    return folder_ / mailFolderName / account.login;
}

Mailbox PostOffice::mailbox(std::string_view login) {
    std::optional<Account> account = accounts().find(login);
    if (!account) throw Error(ErrorKind::NotFound, "no account " + std::string(login));
    return mailbox(*account);
}

}  // namespace postoffice
