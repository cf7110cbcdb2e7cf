// The accounts of a post office, kept in postoffice.db:
//
//   accounts(id INTEGER PRIMARY KEY, login TEXT UNIQUE COLLATE NOCASE,
//            display_name TEXT, password_hash TEXT NULL)
//
// A login names the account's Maildir folder, so it is restricted to a safe set of
// characters; it is matched ignoring case and kept as first written. Passwords are kept
// only as salted yescrypt hashes; an account may have none (password_hash null).
#pragma once

#include "database.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace postoffice {

// Longest login, in bytes: it becomes a file name and the local part of an address.
inline constexpr size_t maxLoginLength = 64;
// Longest display name, in bytes.
inline constexpr size_t maxDisplayNameLength = 256;
// Longest password, in bytes: the VIM logon passes at most 39 characters.
inline constexpr size_t maxPasswordLength = 39;
// What isValidLogin asks, for messages.
inline constexpr const char* loginRule =
    "a login is 1 to 64 letters, digits, '.', '_' or '-', with no '.' first, last or twice in a row";

struct Account {
    int64_t id = 0;
    std::string login;        // as written when the account was added
    std::string displayName;  // may be empty
    bool hasPassword = false;
};

// Letters, digits, '.', '_' and '-'; no '.' first, last or twice in a row (a dot-atom);
// 1 to maxLoginLength bytes.
bool isValidLogin(std::string_view login);
// At most maxDisplayNameLength bytes, no control characters (so it can never break a
// header line or a listing).
bool isValidDisplayName(std::string_view displayName);

class Accounts {
public:
    explicit Accounts(Database& database);

    // Creates the table when missing; PostOffice::init calls it.
    static void createSchema(Database& database);

    // Adds an account. Throws Error Invalid for a bad login or display name, Exists when
    // the login is taken (ignoring case). A password, when given, must not be empty and is
    // at most maxPasswordLength bytes.
    Account add(std::string_view login, std::string_view displayName,
                const std::optional<std::string>& password);
    std::optional<Account> find(std::string_view login) const;
    std::optional<Account> findById(int64_t id) const;
    // Every account, sorted by login ignoring case.
    std::vector<Account> list() const;
    // Every account, in the order of their ids (the cheapest to read).
    std::vector<Account> listById() const;

    // Sets or (with nullopt) clears the password. Throws NotFound for an unknown login.
    void setPassword(std::string_view login, const std::optional<std::string>& password);
    // Throws NotFound for an unknown login, Invalid for a bad display name.
    void setDisplayName(std::string_view login, std::string_view displayName);

    // The account when login names one and password is right for it: the hash of the
    // password when the account has one (a stored text that is no yescrypt hash matches no
    // password), an empty password when it has none (a null hash: a mark of its own). Takes about
    // the same time whether or not the login exists. Null otherwise.
    std::optional<Account> authenticate(std::string_view login, std::string_view password) const;

private:
    std::vector<Account> listed(std::string_view order) const;

    Database& database_;
};

}  // namespace postoffice
