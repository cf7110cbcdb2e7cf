/*
 * Keeps the server settings of accounts whose mail lives on an IMAP server, one row per account in
 * a table beside the accounts. Adding writes the account and its row in one transaction, with
 * server URLs stored as text; finding parses that text back into server URLs. The table may be
 * absent until the first such account is added, so a lookup checks for it before querying it.
 */
#include "remote_accounts.h"

namespace postoffice {

namespace {

// What a display name may be, but never empty: it is sent to the servers.
bool isValidRemoteLogin(std::string_view login) { return !login.empty() && isValidDisplayName(login); }

// Turns a stored URL back into its parts. The text was written from a parsed URL, so one that no
// longer parses is reported as a storage error and not as bad input.
ServerUrl storedUrl(const std::string& text, ServerProtocol protocol) {
    std::optional<ServerUrl> url = parseServerUrl(text, protocol);
    if (!url) throw Error(ErrorKind::Storage, "postoffice.db holds a bad server URL: " + text);
    return *url;
}

}  // namespace

Account RemoteAccounts::add(std::string_view login, std::string_view displayName, const RemoteAccount& remote) {
    // Checked before the transaction opens, so a refused login leaves the database untouched,
    // without even the table.
    if (!isValidRemoteLogin(remote.remoteLogin))
        throw Error(ErrorKind::Invalid, "a remote login is 1 to 256 bytes without control characters");
    Transaction transaction(database_);
    database_.execute(
        "CREATE TABLE IF NOT EXISTS remote_accounts ("
        " account_id INTEGER PRIMARY KEY REFERENCES accounts(id),"
        " imap_url TEXT NOT NULL,"
        " smtp_url TEXT,"
        " remote_login TEXT NOT NULL,"
        " ca_file TEXT)");
    // The account comes first because its id is the key of the row below. It gets no password,
    // since the server decides its logons.
    Account account = Accounts(database_).add(login, displayName, std::nullopt);
    // An absent submission server or CA file is bound as an empty optional, which find() reads
    // back as absent.
    std::optional<std::string> smtp = remote.smtp ? std::optional(remote.smtp->text()) : std::nullopt;
    std::optional<std::string> caFile = remote.caFile ? std::optional(remote.caFile->string()) : std::nullopt;
    database_
        .prepare("INSERT INTO remote_accounts (account_id, imap_url, smtp_url, remote_login, ca_file)"
                 " VALUES (?1, ?2, ?3, ?4, ?5)")
        .bind(1, account.id)
        .bind(2, remote.imap.text())
        .bind(3, smtp)
        .bind(4, remote.remoteLogin)
        .bind(5, caFile)
        .run();
    transaction.commit();
    return account;
}

// Asks SQLite's own schema table, because preparing a query on a table that does not exist is an
// error in SQLite.
bool RemoteAccounts::tableExists() const {
    Statement query = database_.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'remote_accounts'");
    return query.step();
}

std::optional<RemoteAccount> RemoteAccounts::find(int64_t accountId) const {
    if (!tableExists()) return std::nullopt;
    Statement query = database_.prepare(
        "SELECT imap_url, smtp_url, remote_login, ca_file FROM remote_accounts WHERE account_id = ?1");
    query.bind(1, accountId);
    // account_id is the primary key, so there is at most one row and a single step is enough.
    if (!query.step()) return std::nullopt;
    RemoteAccount remote{storedUrl(query.text(0), ServerProtocol::Imap), std::nullopt, query.text(2), std::nullopt};
    if (std::optional<std::string> smtp = query.optionalText(1)) remote.smtp = storedUrl(*smtp, ServerProtocol::Smtp);
    if (std::optional<std::string> caFile = query.optionalText(3)) remote.caFile = *caFile;
    return remote;
}

}  // namespace postoffice
