/*
 * Keeps address books in SQLite: books, entries, their fields and group links are rows, while the
 * post office's accounts appear in the public book as entries built when asked for. An EntryRef
 * tells the two kinds apart by source and id, and lookups branch on it. Changes run inside a
 * Transaction, so an early return leaves the tables as they were. While a read is held, listing
 * the public book leaves its accounts behind for later lookups, used as long as version() stays
 * equal.
 */
#include "directory.h"

#include "postoffice.h"

#include <sqlite3.h>

#include <algorithm>
#include <tuple>

namespace postoffice {

namespace {

// Owner 0 marks the public book; a personal book has its account's id as owner.
constexpr int64_t publicOwner = 0;
// These two codes are stored in dir_links.member_source, so changing them would alter the meaning
// of existing rows.
constexpr int64_t storedSource = 0;
constexpr int64_t accountSource = 1;

// Can run at each start, as existing tables are left alone. AUTOINCREMENT keeps the id of a
// deleted entry from being given to a new one. dir_links.member has no foreign key, because it may
// name an account as well as a stored entry; remove() therefore deletes such links itself. The
// cascades work only on a connection with foreign key enforcement on.
void createSchema(Database& database) {
    database.execute(
        "CREATE TABLE IF NOT EXISTS dir_books ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT, owner INTEGER NOT NULL UNIQUE);"
        "CREATE TABLE IF NOT EXISTS dir_entries ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " book INTEGER NOT NULL REFERENCES dir_books(id) ON DELETE CASCADE,"
        " is_group INTEGER NOT NULL);"
        "CREATE INDEX IF NOT EXISTS dir_entries_by_book ON dir_entries(book);"
        "CREATE TABLE IF NOT EXISTS dir_fields ("
        " entry INTEGER NOT NULL REFERENCES dir_entries(id) ON DELETE CASCADE,"
        " field INTEGER NOT NULL, data BLOB, PRIMARY KEY (entry, field));"
        "CREATE TABLE IF NOT EXISTS dir_links ("
        " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
        " grp INTEGER NOT NULL REFERENCES dir_entries(id) ON DELETE CASCADE,"
        " member_source INTEGER NOT NULL, member INTEGER NOT NULL,"
        " UNIQUE (grp, member_source, member));");
}

// Text fields are kept with a closing zero byte: "Ann" becomes four bytes.
FieldData textData(std::string_view text) {
    FieldData data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

// Stops at the first zero byte, or takes all the data when there is none; empty data gives an
// empty string.
std::string textOf(const FieldData& data) {
    auto end = std::find(data.begin(), data.end(), 0);
    return std::string(data.begin(), end);
}

// Folds ASCII letters only and maps one byte to one byte, so a key is as long as its name;
// sortEntries() relies on that to cut keys apart.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A name's key for ordering: folded to lower case, each byte turned so that comparing keys
// byte by byte as unsigned orders the names as their characters compare, signed.
void appendSortKey(std::string& keys, const std::string& name) {
    // For example 'B' (0x42) folds to 0x62 and becomes 0xE2, while a byte 0xC3 becomes 0x43 and so
    // sorts ahead of ASCII letters.
    for (char c : name) keys.push_back(static_cast<char>(folded(c) ^ 0x80));
}

// In the order of the names folded to lower case; names that fold alike by name, then by
// reference. Each name is folded once, not at every comparison, into one buffer of keys.
void sortEntries(std::vector<DirectoryEntry>& entries) {
    struct Keyed {
        std::string_view key;
        size_t index;
    };
    std::string keys;
    size_t total = 0;
    for (const DirectoryEntry& entry : entries) total += entry.name.size();
    keys.reserve(total);
    for (const DirectoryEntry& entry : entries) appendSortKey(keys, entry.name);
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    size_t start = 0;
    for (size_t index = 0; index < entries.size(); ++index) {
        // The views are taken once keys is complete, as a growing buffer could move and leave them
        // dangling. With names "Bo" and "al" the keys start at 0 and 2, each two bytes long.
        keyed.push_back({std::string_view(keys).substr(start, entries[index].name.size()), index});
        start += entries[index].name.size();
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
        if (int order = x.key.compare(y.key)) return order < 0;
        const DirectoryEntry& a = entries[x.index];
        const DirectoryEntry& b = entries[y.index];
        // Source and id settle equal names, so the result does not depend on the order in which
        // rows were read.
        return std::tie(a.name, a.ref.source, a.ref.id) < std::tie(b.name, b.ref.source, b.ref.id);
    });
    std::vector<DirectoryEntry> sorted;
    sorted.reserve(entries.size());
    // Entries are moved only after sorting, because the comparison reads their names and
    // references through the index.
    for (const Keyed& item : keyed) sorted.push_back(std::move(entries[item.index]));
    entries.swap(sorted);
}

int64_t sourceCode(EntrySource source) {
    return source == EntrySource::account ? accountSource : storedSource;
}

std::string accountName(const Account& account) {
    return account.displayName.empty() ? account.login : account.displayName;
}

// The left join keeps entries that have no name field. Callers bind the name field's number as ?1
// and append their own WHERE using ?2; the column order must match storedEntryFrom().
constexpr const char* storedEntryQuery =
    "SELECT e.id, e.book, e.is_group, f.data FROM dir_entries e"
    " LEFT JOIN dir_fields f ON f.entry = e.id AND f.field = ?1 ";

DirectoryEntry storedEntryFrom(const Statement& row) {
    return DirectoryEntry{{EntrySource::stored, row.integer(0)}, row.integer(1),
                          textOf(row.blob(3)), row.integer(2) != 0};
}

}  // namespace

// The tables must exist before any other method prepares a statement on them.
Directory::Directory(PostOffice& office) : office_(office), database_(office.database()) {
    createSchema(database_);
}

// Two equal versions mean that nothing was changed in between: data_version moves when another
// connection commits, and the total of changes moves with this connection's own writes, which
// data_version does not show.
DirectoryVersion Directory::version() {
    const int64_t ownChanges = sqlite3_total_changes(database_.handle());
    const bool inOneRead = database_.inTransaction();
    // Inside one open read or transaction, commits of others stay invisible, so the number read
    // first still holds and the query is saved. readsBegun() tells this read from a later one.
    if (inOneRead && otherCommitsRead_ && otherCommitsRead_->read == database_.readsBegun())
        return DirectoryVersion{otherCommitsRead_->otherCommits, ownChanges};
    Statement query = database_.prepare("PRAGMA data_version");
    if (!query.step()) throw Error(ErrorKind::Storage, "cannot read the data version");
    const int64_t otherCommits = query.integer(0);
    // Outside a read nothing is remembered, since another process may commit before the next call.
    otherCommitsRead_.reset();
    if (inOneRead) otherCommitsRead_ = OtherCommitsRead{database_.readsBegun(), otherCommits};
    return DirectoryVersion{otherCommits, ownChanges};
}

std::optional<Book> Directory::bookOwnedBy(int64_t owner) {
    Statement query = database_.prepare("SELECT id, owner FROM dir_books WHERE owner = ?1");
    query.bind(1, owner);
    if (!query.step()) return std::nullopt;
    return Book{query.integer(0), query.integer(1)};
}

// Looks before writing, so an existing book costs no write lock. If another process creates the
// book after that look, OR IGNORE lets its row stand and the second look returns it.
Book Directory::ensureBook(int64_t owner) {
    if (auto existing = bookOwnedBy(owner)) return *existing;
    Transaction transaction(database_);
    database_.prepare("INSERT OR IGNORE INTO dir_books (owner) VALUES (?1)").bind(1, owner).run();
    transaction.commit();
    if (auto created = bookOwnedBy(owner)) return *created;
    throw Error(ErrorKind::Storage, "the address book could not be created");
}

Book Directory::publicBook() {
    if (!publicBook_) publicBook_ = ensureBook(publicOwner);
    return *publicBook_;
}

Book Directory::personalBook(int64_t account) {
    // Without this check, account 0 would be handed the public book.
    if (account == publicOwner) throw Error(ErrorKind::Invalid, "no such account");
    return ensureBook(account);
}

std::optional<Book> Directory::book(int64_t id) {
    Statement query = database_.prepare("SELECT id, owner FROM dir_books WHERE id = ?1");
    query.bind(1, id);
    if (!query.step()) return std::nullopt;
    return Book{query.integer(0), query.integer(1)};
}

std::vector<Book> Directory::books() {
    // Creates the public book if needed, so that the list includes it.
    publicBook();
    std::vector<Book> found;
    Statement query = database_.prepare("SELECT id, owner FROM dir_books ORDER BY owner, id");
    while (query.step()) found.push_back(Book{query.integer(0), query.integer(1)});
    return found;
}

// Entries come in the order of the account list; entries() sorts them together with the stored
// ones.
std::vector<DirectoryEntry> Directory::accountEntries(int64_t publicBookId) {
    std::vector<Account> accounts = office_.accounts().listById();
    std::vector<DirectoryEntry> found;
    found.reserve(accounts.size());
    for (const Account& account : accounts)
        found.push_back({{EntrySource::account, account.id}, publicBookId, accountName(account), false});
    keepAccounts(std::move(accounts));
    return found;
}

// The list must be in ascending order of id, because account() searches it by halves. It is kept
// only under a held read; otherwise each lookup asks the account store.
void Directory::keepAccounts(std::vector<Account> accounts) {
    accountsRead_.reset();
    if (!database_.readHeld()) return;
    accountsRead_ = AccountsRead{version(), std::move(accounts)};
}

std::optional<Account> Directory::account(int64_t id) {
    // Any change since the list was read, including one by this connection, makes the versions
    // differ; the list is then dropped and the store asked.
    if (!accountsRead_ || accountsRead_->version != version()) {
        accountsRead_.reset();
        return office_.accounts().findById(id);
    }
    const std::vector<Account>& byId = accountsRead_->byId;
    auto found = std::lower_bound(byId.begin(), byId.end(), id, [](const Account& a, int64_t key) { return a.id < key; });
    // lower_bound gives the first id not below the one sought: with ids 2 and 5, a search for 3
    // lands on 5, which means no such account.
    if (found == byId.end() || found->id != id) return std::nullopt;
    return *found;
}

std::vector<DirectoryEntry> Directory::entries(const Book& book) {
    // Accounts and stored entries come from separate queries; one read makes them show the same
    // state.
    ReadTransaction reading(database_);
    std::vector<DirectoryEntry> found;
    if (!book.isPersonal()) found = accountEntries(book.id);
    Statement query = database_.prepare(std::string(storedEntryQuery) + "WHERE e.book = ?2");
    query.bind(1, static_cast<int64_t>(directoryNameField)).bind(2, book.id);
    while (query.step()) found.push_back(storedEntryFrom(query));
    sortEntries(found);
    return found;
}

// Accounts are left out, as they are never groups. The result is unsorted.
std::vector<DirectoryEntry> Directory::groups(const Book& book) {
    std::vector<DirectoryEntry> found;
    Statement query = database_.prepare(std::string(storedEntryQuery) + "WHERE e.book = ?2 AND e.is_group <> 0");
    query.bind(1, static_cast<int64_t>(directoryNameField)).bind(2, book.id);
    while (query.step()) found.push_back(storedEntryFrom(query));
    return found;
}

DirectoryEntry Directory::accountEntry(const Account& account) {
    return DirectoryEntry{{EntrySource::account, account.id}, publicBook().id, accountName(account), false};
}

std::optional<DirectoryEntry> Directory::accountEntry(int64_t id) {
    auto found = account(id);
    if (!found) return std::nullopt;
    return accountEntry(*found);
}

Fields Directory::accountFields(const Account& account) {
    Fields found;
    found[directoryNameField] = textData(accountName(account));
    FieldData& address = found[directoryAddressField];
    const std::string& domain = office_.domain();
    // Room for login, '@', domain and closing zero: "ann" at "example.org" takes 3 + 1 + 11 + 1 =
    // 16 bytes.
    address.reserve(account.login.size() + 1 + domain.size() + 1);
    address.assign(account.login.begin(), account.login.end());
    address.push_back('@');
    address.insert(address.end(), domain.begin(), domain.end());
    address.push_back(0);
    return found;
}

std::optional<DirectoryEntry> Directory::find(const EntryRef& ref) {
    if (ref.source == EntrySource::account) return accountEntry(ref.id);
    Statement query = database_.prepare(std::string(storedEntryQuery) + "WHERE e.id = ?2");
    query.bind(1, static_cast<int64_t>(directoryNameField)).bind(2, ref.id);
    if (!query.step()) return std::nullopt;
    return storedEntryFrom(query);
}

// An unknown reference gives no fields, just like an entry without any; findWithFields() tells the
// two apart.
Fields Directory::fields(const EntryRef& ref) {
    if (ref.source == EntrySource::account) {
        auto found = account(ref.id);
        return found ? accountFields(*found) : Fields{};
    }
    Fields found;
    Statement query = database_.prepare("SELECT field, data FROM dir_fields WHERE entry = ?1");
    query.bind(1, ref.id);
    while (query.step()) found[static_cast<uint32_t>(query.integer(0))] = query.blob(1);
    return found;
}

std::optional<EntryWithFields> Directory::findWithFields(const EntryRef& ref) {
    if (ref.source == EntrySource::account) {
        // One account lookup serves both the entry and its fields.
        auto found = account(ref.id);
        if (!found) return std::nullopt;
        return EntryWithFields{accountEntry(*found), accountFields(*found)};
    }
    ReadTransaction reading(database_);
    auto entry = find(ref);
    if (!entry) return std::nullopt;
    return EntryWithFields{std::move(*entry), fields(ref)};
}

// Members come in the order they were linked, which seq records. An unknown group gives an empty
// list.
std::vector<DirectoryEntry> Directory::members(int64_t group) {
    ReadTransaction reading(database_);
    std::vector<EntryRef> links;
    Statement query = database_.prepare(
        "SELECT member_source, member FROM dir_links WHERE grp = ?1 ORDER BY seq");
    query.bind(1, group);
    while (query.step())
        links.push_back({query.integer(0) == accountSource ? EntrySource::account : EntrySource::stored,
                         query.integer(1)});
    std::vector<DirectoryEntry> found;
    for (const EntryRef& link : links)
        if (auto member = find(link)) found.push_back(*member);
    return found;
}

namespace {

// Replaces the fields named and leaves the entry's others as they are. The caller holds the
// transaction that makes the writes one step.
void writeFields(Database& database, int64_t entry, const Fields& fields) {
    Statement insert = database.prepare(
        "INSERT OR REPLACE INTO dir_fields (entry, field, data) VALUES (?1, ?2, ?3)");
    for (const auto& [field, data] : fields) {
        insert.reset(true);
        insert.bind(1, entry).bind(2, static_cast<int64_t>(field)).bindBlob(3, data.data(), data.size());
        insert.run();
    }
}

bool storedEntryExists(Database& database, int64_t entry) {
    Statement query = database.prepare("SELECT 1 FROM dir_entries WHERE id = ?1");
    query.bind(1, entry);
    return query.step();
}

}  // namespace

int64_t Directory::create(int64_t book, bool isGroup, const Fields& fields) {
    Transaction transaction(database_);
    database_.prepare("INSERT INTO dir_entries (book, is_group) VALUES (?1, ?2)")
        .bind(1, book)
        .bind(2, isGroup ? 1 : 0)
        .run();
    // Must be read before writeFields(), whose own inserts change the last row id.
    const int64_t entry = database_.lastInsertRowId();
    writeFields(database_, entry, fields);
    transaction.commit();
    return entry;
}

bool Directory::update(int64_t entry, const Fields& changed) {
    Transaction transaction(database_);
    // Checked inside the write transaction, so no other process can remove the entry before its
    // fields are written.
    if (!storedEntryExists(database_, entry)) return false;
    writeFields(database_, entry, changed);
    transaction.commit();
    return true;
}

bool Directory::remove(const std::vector<int64_t>& entries) {
    Transaction transaction(database_);
    // All entries are checked before the first is deleted, so one unknown id leaves everything in
    // place. An id given twice does no harm: its second deletion finds no rows.
    for (int64_t entry : entries)
        if (!storedEntryExists(database_, entry)) return false;
    Statement unlink = database_.prepare("DELETE FROM dir_links WHERE member_source = ?1 AND member = ?2");
    Statement erase = database_.prepare("DELETE FROM dir_entries WHERE id = ?1");
    for (int64_t entry : entries) {
        unlink.reset(true);
        // Removes the entry from groups it belongs to. The source matters: an account with the
        // same number keeps its links. Its fields, and its own members if it is a group, are left
        // to the cascade.
        unlink.bind(1, storedSource).bind(2, entry).run();
        erase.reset(true);
        erase.bind(1, entry).run();
    }
    transaction.commit();
    return true;
}

// Checks the group and every member before writing anything, so a refusal changes no link. Members
// to be removed must still exist too.
LinkOutcome Directory::updateLinks(int64_t group, const std::vector<EntryRef>& remove,
                                   const std::vector<EntryRef>& add) {
    Transaction transaction(database_);
    auto found = find({EntrySource::stored, group});
    if (!found) return LinkOutcome::noSuchEntry;
    if (!found->isGroup) return LinkOutcome::notAGroup;
    for (const auto* links : {&remove, &add})
        for (const EntryRef& member : *links) {
            auto entry = find(member);
            if (!entry) return LinkOutcome::noSuchEntry;
            // Account entries carry the public book's id, so accounts can be linked only to groups
            // of the public book. A group cannot be its own member.
            if (entry->book != found->book || member == found->ref) return LinkOutcome::otherBook;
        }
    Statement unlink = database_.prepare(
        "DELETE FROM dir_links WHERE grp = ?1 AND member_source = ?2 AND member = ?3");
    // Removal goes first: a member in both lists ends up linked, with a new seq that puts it last.
    for (const EntryRef& member : remove) {
        unlink.reset(true);
        unlink.bind(1, group).bind(2, sourceCode(member.source)).bind(3, member.id).run();
    }
    // A member already linked is ignored and keeps its place in the order.
    Statement link = database_.prepare(
        "INSERT OR IGNORE INTO dir_links (grp, member_source, member) VALUES (?1, ?2, ?3)");
    for (const EntryRef& member : add) {
        link.reset(true);
        link.bind(1, group).bind(2, sourceCode(member.source)).bind(3, member.id).run();
    }
    transaction.commit();
    return LinkOutcome::done;
}

}  // namespace postoffice
