#include "accounts.h"

#include <crypt.h>

#include <memory>

namespace postoffice {

namespace {

// yescrypt's cost parameter; 0 lets libcrypt choose its current default.
constexpr unsigned long hashCost = 0;

bool isLoginCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::string newSalt() {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$y$", hashCost, nullptr, 0, setting, sizeof setting) == nullptr)
        throw Error(ErrorKind::Storage, "cannot make a password salt");
    return setting;
}

// The hash of password under setting (a salt or a stored hash); empty when libcrypt refuses.
std::string hashWith(std::string_view password, const std::string& setting) {
    auto data = std::make_unique<crypt_data>();
    std::string phrase(password);
    const char* hash = crypt_r(phrase.c_str(), setting.c_str(), data.get());
    if (hash == nullptr || hash[0] == '*') return {};
    return hash;
}

std::string hashPassword(std::string_view password) {
    std::string hash = hashWith(password, newSalt());
    if (hash.empty()) throw Error(ErrorKind::Storage, "cannot hash the password");
    return hash;
}

// Compares without stopping at the first difference.
bool sameText(std::string_view a, std::string_view b) {
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// A salt setting at the cost of real hashes, spent on logins that name no account (and on
// accounts without a password) so that their answer takes as long as a wrong password's.
// Hashing under it never gives the setting itself back, so it matches no password. Made from
// fixed bytes: it costs no hash of its own and needs no secret.
const std::string& decoyHash() {
    static const std::string setting = [] {
        static const char fixedBytes[] = "ostrelle decoy..";
        char made[CRYPT_GENSALT_OUTPUT_SIZE];
        if (crypt_gensalt_rn("$y$", hashCost, fixedBytes, sizeof fixedBytes - 1, made, sizeof made) == nullptr)
            throw Error(ErrorKind::Storage, "cannot make a password salt");
        return std::string(made);
    }();
    return setting;
}

void checkPassword(const std::optional<std::string>& password) {
    if (password && password->empty())
        throw Error(ErrorKind::Invalid, "an empty password is not allowed; give none instead");
    if (password && password->size() > maxPasswordLength)
        throw Error(ErrorKind::Invalid, "a password is at most " + std::to_string(maxPasswordLength) +
                                            " characters: a VIM logon carries no more");
    if (password && password->find('\0') != std::string::npos)
        throw Error(ErrorKind::Invalid, "a password cannot contain a NUL character");
}

std::optional<std::string> hashOf(const std::optional<std::string>& password) {
    if (!password) return std::nullopt;
    return hashPassword(*password);
}

// Only what hashPassword makes opens an account: a stored text that is no yescrypt hash
// (empty, a refusal mark, another scheme) refuses every password.
bool isYescryptHash(const std::string& hash) { return hash.starts_with("$y$") && hash.size() > 3; }

Account accountFrom(const Statement& row) {
    return Account{row.integer(0), row.text(1), row.text(2), !row.isNull(3)};
}

constexpr const char* accountColumns = "SELECT id, login, display_name, password_hash FROM accounts ";

}  // namespace

bool isValidLogin(std::string_view login) {
    // A dot-atom, so that login@domain is an address every reader parses.
    if (login.empty() || login.size() > maxLoginLength || login.front() == '.' || login.back() == '.' ||
        login.find("..") != std::string_view::npos)
        return false;
    for (char c : login)
        if (!isLoginCharacter(c)) return false;
    return true;
}

bool isValidDisplayName(std::string_view displayName) {
    if (displayName.size() > maxDisplayNameLength) return false;
    for (char c : displayName) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

Accounts::Accounts(Database& database) : database_(database) {}

void Accounts::createSchema(Database& database) {
    database.execute(
        "CREATE TABLE IF NOT EXISTS accounts ("
        " id INTEGER PRIMARY KEY,"
        " login TEXT NOT NULL UNIQUE COLLATE NOCASE,"
        " display_name TEXT NOT NULL DEFAULT '',"
        " password_hash TEXT)");
}

Account Accounts::add(std::string_view login, std::string_view displayName,
                      const std::optional<std::string>& password) {
    if (!isValidLogin(login))
        throw Error(ErrorKind::Invalid, loginRule);
    if (!isValidDisplayName(displayName))
        throw Error(ErrorKind::Invalid, "a display name is at most 256 bytes without control characters");
    checkPassword(password);
    std::optional<std::string> hash = hashOf(password);
    Transaction transaction(database_);
    if (find(login)) throw Error(ErrorKind::Exists, "the login " + std::string(login) + " is taken");
    database_.prepare("INSERT INTO accounts (login, display_name, password_hash) VALUES (?1, ?2, ?3)")
        .bind(1, login)
        .bind(2, displayName)
        .bind(3, hash)
        .run();
    Account account{database_.lastInsertRowId(), std::string(login), std::string(displayName), hash.has_value()};
    transaction.commit();
    return account;
}

std::optional<Account> Accounts::find(std::string_view login) const {
    Statement query = database_.prepare(std::string(accountColumns) + "WHERE login = ?1");
    query.bind(1, login);
    if (!query.step()) return std::nullopt;
    return accountFrom(query);
}

std::optional<Account> Accounts::findById(int64_t id) const {
    static const std::string byId = std::string(accountColumns) + "WHERE id = ?1";
    Statement query = database_.prepare(byId);
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return accountFrom(query);
}

std::vector<Account> Accounts::listed(std::string_view order) const {
    Statement query = database_.prepare(std::string(accountColumns) + std::string(order));
    std::vector<Account> accounts;
    while (query.step()) accounts.push_back(accountFrom(query));
    return accounts;
}

std::vector<Account> Accounts::list() const { return listed("ORDER BY login"); }

std::vector<Account> Accounts::listById() const { return listed("ORDER BY id"); }

void Accounts::setPassword(std::string_view login, const std::optional<std::string>& password) {
    checkPassword(password);
    std::optional<std::string> hash = hashOf(password);
    Transaction transaction(database_);
    database_.prepare("UPDATE accounts SET password_hash = ?2 WHERE login = ?1").bind(1, login).bind(2, hash).run();
    if (database_.changes() == 0) throw Error(ErrorKind::NotFound, "no account " + std::string(login));
    transaction.commit();
}

void Accounts::setDisplayName(std::string_view login, std::string_view displayName) {
    if (!isValidDisplayName(displayName))
        throw Error(ErrorKind::Invalid, "a display name is at most 256 bytes without control characters");
    Transaction transaction(database_);
    database_.prepare("UPDATE accounts SET display_name = ?2 WHERE login = ?1")
        .bind(1, login)
        .bind(2, displayName)
        .run();
    if (database_.changes() == 0) throw Error(ErrorKind::NotFound, "no account " + std::string(login));
    transaction.commit();
}

std::optional<Account> Accounts::authenticate(std::string_view login, std::string_view password) const {
    Statement query = database_.prepare("SELECT password_hash FROM accounts WHERE login = ?1");
    query.bind(1, login);
    bool known = query.step();
    std::optional<std::string> stored = known ? query.optionalText(0) : std::nullopt;
    bool right;
    if (known && !stored) {
        // An empty password opens such an account, which says all there is to say; any other
        // is refused after as long as a wrong password takes.
        right = password.empty();
        if (!right) hashWith(password, decoyHash());
    } else {
        const bool valid = stored && isYescryptHash(*stored);
        const std::string& hash = valid ? *stored : decoyHash();
        bool matches = sameText(hashWith(password, hash), hash);
        right = valid && matches && !password.empty() && password.find('\0') == std::string_view::npos;
    }
    if (!right) return std::nullopt;
    return find(login);
}

}  // namespace postoffice
