// A small SQLite wrapper: one connection per Database object, prepared statements with
// bound parameters only (SQL text is always a constant of the program, never built from
// input), and a Transaction that commits explicitly or rolls back when it goes out of scope.
//
// The connection runs in WAL mode with a busy timeout, so that several processes can read
// and write one post office; write transactions begin IMMEDIATE so that two writers queue
// on the lock instead of failing half way. Every failure throws postoffice::Error with kind
// Storage, carrying SQLite's message.
//
// Statements are compiled once per connection: a Statement that ends gives its compiled
// form back to its Database (reset, bindings cleared), and the next prepare() of the same
// SQL takes it again instead of compiling anew. A Database outlives its Statements.
//
// A Database is not shared between threads, and never used across fork(): a child opens
// its own.
#pragma once

#include "errors.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace postoffice {

class Database;

class Statement {
public:
    Statement(Database& database, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in "?1". Text is bound as a copy.
    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
    Statement& bind(int index, const std::optional<std::string>& text);  // null when empty
    Statement& bindBlob(int index, const void* data, size_t size);
    Statement& bindNull(int index);

    // Runs to the next row: true when a row is ready for the column readers, false when
    // the statement is done.
    bool step();
    // Runs a statement that returns no rows (or whose rows do not matter) to its end.
    void run();
    // Makes the statement ready to run again; bindings stay unless clearBindings is true.
    void reset(bool clearBindings = false);

    // Columns are numbered from 0.
    bool isNull(int column) const;
    int64_t integer(int column) const;
    std::string text(int column) const;  // "" for null
    std::optional<std::string> optionalText(int column) const;
    std::vector<unsigned char> blob(int column) const;

private:
    Database* database_ = nullptr;
    sqlite3* connection_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
};

class Database {
public:
    // Opens (creating when create is true) the database file; throws when it cannot.
    explicit Database(const std::filesystem::path& file, bool create = false);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    Statement prepare(std::string_view sql);
    // Runs constant SQL without parameters, possibly several statements (schema creation).
    void execute(std::string_view sql);
    int64_t lastInsertRowId() const;
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    int changes() const;
    bool inTransaction() const;

    // A read kept open across calls (a list being walked): until releaseRead(), every
    // statement sees one state of the database and takes no locks of its own. Nothing is
    // held when a transaction is open already. A Transaction releases it first, as a write
    // starts from the newest state.
    void holdRead();
    void releaseRead() noexcept;
    // Whether a read is held (and so nothing of this connection's is left uncommitted).
    bool readHeld() const { return readHeld_; }
    // Counts the reads and transactions begun. While one stays open the count stays, and
    // what is read changes only by this connection's own statements.
    uint64_t readsBegun() const { return readsBegun_; }

    sqlite3* handle() { return connection_; }

private:
    friend class Statement;
    friend class Transaction;
    void close() noexcept;
    // A compiled statement of this SQL that no Statement holds, or null.
    sqlite3_stmt* takeCompiled(std::string_view sql);
    // Keeps a compiled statement for the next prepare() of its SQL (or finalizes it when
    // enough are kept: SQL is constant, so this bounds only a fault).
    void keepCompiled(sqlite3_stmt* statement) noexcept;

    sqlite3* connection_ = nullptr;
    bool readHeld_ = false;
    uint64_t readsBegun_ = 0;
    using Compiled = std::multimap<std::string, sqlite3_stmt*, std::less<>>;
    Compiled compiled_;
    // Nodes of compiled_ taken out with their statements, kept to hold them again: a
    // statement prepared again and again costs no allocation.
    std::vector<Compiled::node_type> spareNodes_;
};

// A read of several statements that sees one state of the database (a deferred BEGIN, then
// COMMIT), and takes the locks once instead of once per statement. Inside a transaction
// already open it does nothing. Nothing is written inside one.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& database);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& database_;
    bool began_ = false;
};

// BEGIN IMMEDIATE on construction; commit() makes the changes durable; destruction without
// commit() rolls everything back. Nested inside another Transaction of the same Database,
// it becomes a savepoint: its commit() releases the savepoint, its rollback undoes only
// what was done since it began.
class Transaction {
public:
    explicit Transaction(Database& database);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database& database_;
    bool nested_ = false;
    bool done_ = false;
};

}  // namespace postoffice
