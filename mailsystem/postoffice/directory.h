// The directory of a post office, kept in postoffice.db beside the accounts: address
// books, their entries with their fields, and the member links of groups.
//
//   dir_books(id, owner)                    owner 0: the public list; else an account id
//   dir_entries(id, book, is_group)
//   dir_fields(entry, field, data)          one row per field the entry holds
//   dir_links(seq, grp, member_source, member)   in the order the links were added
//
// The public list also shows every account as a user entry (name: the display name, or the
// login when there is none; address login@domain). Those entries are made from the accounts
// table each time and are never stored. Fields are kept as opaque bytes under their
// identifier; only the name (field 0) and the address (field 4) mean anything here. Every
// change is one transaction.
#pragma once

#include "accounts.h"
#include "database.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace postoffice {

class PostOffice;

using FieldData = std::vector<unsigned char>;
using Fields = std::map<uint32_t, FieldData>;

inline constexpr uint32_t directoryNameField = 0;
inline constexpr uint32_t directoryAddressField = 4;

struct Book {
    int64_t id = 0;
    int64_t owner = 0;  // account id; 0 for the public list
    bool isPersonal() const { return owner != 0; }
};

enum class EntrySource { stored, account };

struct EntryRef {
    EntrySource source = EntrySource::stored;
    int64_t id = 0;  // entry id, or account id for an account's user entry
    bool operator==(const EntryRef&) const = default;
};

struct DirectoryEntry {
    EntryRef ref;
    int64_t book = 0;
    std::string name;
    bool isGroup = false;
};

struct EntryWithFields {
    DirectoryEntry entry;
    Fields fields;
};

enum class LinkOutcome { done, noSuchEntry, notAGroup, otherBook };

// Changes whenever anything in postoffice.db has changed, through this connection or
// another: what was read before an unchanged version is still current.
struct DirectoryVersion {
    int64_t otherCommits = 0;
    int64_t ownChanges = 0;
    bool operator==(const DirectoryVersion&) const = default;
};

class Directory {
public:
    // Creates the directory's tables when missing.
    explicit Directory(PostOffice& office);

    // Read from the database once in each read or transaction: inside one, only this
    // connection's own changes move it.
    DirectoryVersion version();

    Book publicBook();
    // The account's personal book, created when it has none yet.
    Book personalBook(int64_t account);
    std::optional<Book> book(int64_t id);
    // Every book that exists, the public list first.
    std::vector<Book> books();

    // A book's entries sorted by name ignoring case (ties in a fixed order).
    std::vector<DirectoryEntry> entries(const Book& book);
    // A book's stored groups, in no particular order.
    std::vector<DirectoryEntry> groups(const Book& book);
    std::optional<DirectoryEntry> find(const EntryRef& ref);
    // Every field the entry holds; empty when it does not exist.
    Fields fields(const EntryRef& ref);
    // find and fields at once: an account's entry takes one lookup of its account.
    std::optional<EntryWithFields> findWithFields(const EntryRef& ref);
    // A group's members in the order they were added.
    std::vector<DirectoryEntry> members(int64_t group);

    // Stores a new entry with its fields; returns its id.
    int64_t create(int64_t book, bool isGroup, const Fields& fields);
    // Replaces the given fields of a stored entry; false when the entry no longer exists.
    bool update(int64_t entry, const Fields& changed);
    // Removes stored entries (with their fields and links); false, and nothing removed,
    // when one of them does not exist.
    bool remove(const std::vector<int64_t>& entries);
    // Removes, then adds member links of a group; links already there (or missing) are
    // left as they are. Nothing changes unless every entry named exists, the group is a
    // group, and every member lies in the group's book and is not the group itself.
    LinkOutcome updateLinks(int64_t group, const std::vector<EntryRef>& remove,
                            const std::vector<EntryRef>& add);

private:
    std::optional<Book> bookOwnedBy(int64_t owner);
    Book ensureBook(int64_t owner);
    std::vector<DirectoryEntry> accountEntries(int64_t publicBookId);
    std::optional<DirectoryEntry> accountEntry(int64_t id);
    DirectoryEntry accountEntry(const Account& account);
    Fields accountFields(const Account& account);
    // Keeps the accounts read for the public list (in the order of their ids), when they are
    // a committed state.
    void keepAccounts(std::vector<Account> accounts);
    // From the accounts kept while they are current, else from the database.
    std::optional<Account> account(int64_t id);

    // The other connections' commits as last read, and in which read: version() reads them
    // again only in a new one.
    struct OtherCommitsRead {
        uint64_t read;  // the database's readsBegun() when it was read
        int64_t otherCommits;
    };
    // The accounts read with the public list's entries, in the order of their ids, and the
    // version they were read at: while the directory stays at it, the entries opened as the
    // list is walked take their accounts from here instead of looking each up.
    struct AccountsRead {
        DirectoryVersion version;
        std::vector<Account> byId;
    };

    PostOffice& office_;
    Database& database_;
    std::optional<Book> publicBook_;  // found once: books are never removed
    std::optional<OtherCommitsRead> otherCommitsRead_;
    std::optional<AccountsRead> accountsRead_;
};

}  // namespace postoffice
