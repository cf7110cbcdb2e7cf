// A post office: a folder holding postoffice.db (settings, accounts, the directory), one
// Maildir per account under mail/<login>/ and derived data under cache/.
//
// The folder is $OSTRELLE_POSTOFFICE, else $XDG_DATA_HOME/ostrelle/postoffice, else
// ~/.local/share/ostrelle/postoffice. Failures throw postoffice::Error (errors.h).
#pragma once

#include "accounts.h"
#include "database.h"
#include "mailbox.h"
#include "remote_accounts.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace postoffice {

inline constexpr const char* defaultDomain = "ostrelle.local";

// A domain name: letters, digits, '-' and '.', 1 to 253 bytes, no empty label.
bool isValidDomain(std::string_view domain);

class PostOffice {
public:
    // The folder named by the environment, as described above.
    static std::filesystem::path defaultFolder();

    // Nothing is opened until it is needed.
    explicit PostOffice(std::filesystem::path folder = defaultFolder());

    const std::filesystem::path& folder() const { return folder_; }
    // True when the folder holds a post office.
    bool exists() const;
    // Creates the folder (or takes an empty one of the running user), postoffice.db with its
    // settings and tables, and mail/. Throws Invalid for a bad domain or a folder that holds
    // other files, Exists when the folder already holds a post office, Denied for a folder
    // of another user.
    void init(std::string_view domain = defaultDomain);

    // Throws NotInitialised when there is no post office, Denied when its folder cannot be
    // entered or belongs to another user (see database()).
    void checkReachable() const;
    // The open database; throws as checkReachable() does.
    Database& database();
    // Read once: only init() sets it.
    std::string domain();
    // The sendmail program that mail of local accounts to addresses outside the post office
    // is handed to; null when there is none (such mail is refused).
    std::optional<std::filesystem::path> sendmail();
    // Names one (an absolute path of an executable file; Invalid otherwise), or none.
    void setSendmail(const std::optional<std::filesystem::path>& program);
    Accounts accounts() { return Accounts(database()); }
    // Adds an account (Accounts::add) and creates its Maildir.
    Account addAccount(std::string_view login, std::string_view displayName,
                       const std::optional<std::string>& password);

    // Adds an account whose mail lives on an IMAP server (RemoteAccounts::add); its Maildir
    // folder holds only what the post office keeps of it (the envelope cache).
    Account addRemoteAccount(std::string_view login, std::string_view displayName, const RemoteAccount& remote);
    // The servers of an account; null for an account of the post office alone.
    std::optional<RemoteAccount> remoteAccount(const Account& account) {
        return RemoteAccounts(database()).find(account.id);
    }

    // The Maildir folder of an account (mail/<login>/, the login as the account keeps it).
    std::filesystem::path maildir(const Account& account) const;
    Mailbox mailbox(const Account& account) const { return Mailbox(maildir(account)); }
    // Throws NotFound when login names no account.
    Mailbox mailbox(std::string_view login);
    // Where the envelope cache of an account's mailbox is kept: cache/<login>.envelopes,
    // derived data outside the Maildir that may be deleted at any time.
    std::filesystem::path envelopeCacheFile(const Account& account) const;

private:
    std::filesystem::path databaseFile() const;
    // Runs add (which adds the account to the database) and makes the account's Maildir.
    Account addWithMaildir(const std::function<Account()>& add);

    std::filesystem::path folder_;
    std::unique_ptr<Database> database_;
    std::optional<std::string> domain_;
};

}  // namespace postoffice
