// Accounts whose mail lives on an IMAP server, kept in postoffice.db beside the accounts:
//
//   remote_accounts(account_id INTEGER PRIMARY KEY REFERENCES accounts(id),
//                   imap_url TEXT, smtp_url TEXT NULL, remote_login TEXT, ca_file TEXT NULL)
//
// The post office keeps no password for them: the IMAP server decides every logon. The
// table is made when the first such account is added, so older post offices read as
// having none.
#pragma once

#include "accounts.h"
#include "database.h"
#include "server_url.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace postoffice {

struct RemoteAccount {
    ServerUrl imap;
    std::optional<ServerUrl> smtp;  // submission for mail leaving the post office
    std::string remoteLogin;        // the login at the servers
    std::optional<std::filesystem::path> caFile;  // a CA for a private server, else the system's
};

class RemoteAccounts {
public:
    explicit RemoteAccounts(Database& database) : database_(database) {}

    // Adds an account without a password (Accounts::add) with its servers, both or
    // neither. Throws as Accounts::add, and Invalid for a remote login that is empty or
    // holds a control character.
    Account add(std::string_view login, std::string_view displayName, const RemoteAccount& remote);
    // The servers of the account; null for an account of the post office alone.
    std::optional<RemoteAccount> find(int64_t accountId) const;

private:
    bool tableExists() const;

    Database& database_;
};

}  // namespace postoffice
