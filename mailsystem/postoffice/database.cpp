#include "database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace postoffice {

namespace {

// How long a writer waits for another process's transaction before giving up.
constexpr int busyTimeoutMilliseconds = 10000;

// Compiled statements kept per connection; the program has fewer distinct SQL texts.
constexpr size_t maxKeptStatements = 256;

[[noreturn]] void fail(sqlite3* connection, const std::string& what) {
    std::string message = what;
    if (connection != nullptr) message += ": " + std::string(sqlite3_errmsg(connection));
    throw Error(ErrorKind::Storage, message);
}

void check(sqlite3* connection, int result, const char* what) {
    if (result != SQLITE_OK) fail(connection, what);
}

// A database file made here is private from its first moment: SQLite would make it with
// the umask's mode, and changing that afterwards could change another file put in its place.
void createPrivately(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

Statement::Statement(Database& database, std::string_view sql)
    : database_(&database), connection_(database.handle()), statement_(database.takeCompiled(sql)) {
    if (statement_ != nullptr) return;
    check(connection_,
          sqlite3_prepare_v3(connection_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                             &statement_, nullptr),
          "cannot prepare a statement");
}

Statement::~Statement() {
    if (statement_ != nullptr) database_->keepCompiled(statement_);
}

Statement::Statement(Statement&& other) noexcept
    : database_(other.database_), connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (statement_ != nullptr) database_->keepCompiled(statement_);
        database_ = other.database_;
        connection_ = other.connection_;
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
    check(connection_,
          sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8),
          "cannot bind a text");
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    check(connection_, sqlite3_bind_int64(statement_, index, value), "cannot bind a number");
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement& Statement::bindBlob(int index, const void* data, size_t size) {
    check(connection_, sqlite3_bind_blob64(statement_, index, size == 0 ? "" : data, size, SQLITE_TRANSIENT),
          "cannot bind a blob");
    return *this;
}

Statement& Statement::bindNull(int index) {
    check(connection_, sqlite3_bind_null(statement_, index), "cannot bind a null");
    return *this;
}

bool Statement::step() {
    int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    sqlite3_reset(statement_);
    fail(connection_, "statement failed");
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset(bool clearBindings) {
    sqlite3_reset(statement_);
    if (clearBindings) sqlite3_clear_bindings(statement_);
}

bool Statement::isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

std::string Statement::text(int column) const {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    if (value == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(value), sqlite3_column_bytes(statement_, column));
}

std::optional<std::string> Statement::optionalText(int column) const {
    if (isNull(column)) return std::nullopt;
    return text(column);
}

std::vector<unsigned char> Statement::blob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement_, column));
    if (data == nullptr) return {};
    return std::vector<unsigned char>(data, data + sqlite3_column_bytes(statement_, column));
}

Database::Database(const std::filesystem::path& file, bool create) {
    if (create) createPrivately(file);
    // Never through a link: a link planted in place of the file would make SQLite write
    // whatever it names.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    int result = sqlite3_open_v2(file.c_str(), &connection_, flags, nullptr);
    if (result != SQLITE_OK) {
        std::string message = "cannot open " + file.string();
        if (connection_ != nullptr) message += ": " + std::string(sqlite3_errmsg(connection_));
        sqlite3_close(connection_);
        connection_ = nullptr;
        throw Error(ErrorKind::Storage, message);
    }
    sqlite3_extended_result_codes(connection_, 1);
    // The log and its index stay when the last connection closes: opening and reading then
    // need no new space, so that a user can still log on and delete mail on a full disk.
    int persistent = 1;
    sqlite3_file_control(connection_, "main", SQLITE_FCNTL_PERSIST_WAL, &persistent);
    sqlite3_busy_timeout(connection_, busyTimeoutMilliseconds);
    try {
        Statement mode = prepare("PRAGMA journal_mode");
        if (!mode.step() || mode.text(0) != "wal") {
            mode = prepare("PRAGMA journal_mode=WAL");
            mode.run();
        }
        execute("PRAGMA foreign_keys=ON");
    } catch (...) {
        close();
        throw;
    }
}

Database::~Database() { close(); }

void Database::close() noexcept {
    for (auto& kept : compiled_) sqlite3_finalize(kept.second);
    compiled_.clear();
    spareNodes_.clear();
    sqlite3_close(connection_);
    connection_ = nullptr;
}

Statement Database::prepare(std::string_view sql) { return Statement(*this, sql); }

sqlite3_stmt* Database::takeCompiled(std::string_view sql) {
    auto found = compiled_.find(sql);
    if (found == compiled_.end()) return nullptr;
    sqlite3_stmt* statement = found->second;
    Compiled::node_type node = compiled_.extract(found);
    try {
        spareNodes_.push_back(std::move(node));
    } catch (...) {
        // The node goes; the statement stays the caller's.
    }
    return statement;
}

void Database::keepCompiled(sqlite3_stmt* statement) noexcept {
    // Resetting ends the statement's read of the database, as finalizing it would.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    const char* sql = sqlite3_sql(statement);
    if (sql == nullptr || compiled_.size() >= maxKeptStatements) {
        sqlite3_finalize(statement);
        return;
    }
    try {
        if (spareNodes_.empty()) {
            compiled_.emplace(sql, statement);
            return;
        }
        Compiled::node_type node = std::move(spareNodes_.back());
        spareNodes_.pop_back();
        node.key().assign(sql);
        node.mapped() = statement;
        compiled_.insert(std::move(node));
    } catch (...) {
        sqlite3_finalize(statement);
    }
}

void Database::execute(std::string_view sql) {
    std::string text(sql);
    check(connection_, sqlite3_exec(connection_, text.c_str(), nullptr, nullptr, nullptr), "cannot run SQL");
}

int64_t Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(connection_); }

int Database::changes() const { return sqlite3_changes(connection_); }

bool Database::inTransaction() const { return sqlite3_get_autocommit(connection_) == 0; }

Transaction::Transaction(Database& database) : database_(database) {
    database_.releaseRead();
    nested_ = database_.inTransaction();
    database_.execute(nested_ ? "SAVEPOINT nested" : "BEGIN IMMEDIATE");
    if (!nested_) ++database_.readsBegun_;
}

Transaction::~Transaction() {
    if (done_) return;
    // A rollback cannot usefully fail here: SQLite undoes an unfinished transaction when
    // the connection closes in any case.
    sqlite3* connection = database_.handle();
    if (nested_) {
        sqlite3_exec(connection, "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(connection, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Database::holdRead() {
    if (inTransaction()) return;
    prepare("BEGIN").run();
    readHeld_ = true;
    ++readsBegun_;
}

void Database::releaseRead() noexcept {
    if (!readHeld_) return;
    readHeld_ = false;
    // A read has nothing to make durable: a failure to end it is left to the connection,
    // which ends it when it closes.
    try {
        prepare("COMMIT").run();
    } catch (...) {
    }
}

ReadTransaction::ReadTransaction(Database& database) : database_(database) {
    if (database_.inTransaction()) return;
    database_.holdRead();
    began_ = true;
}

ReadTransaction::~ReadTransaction() {
    if (began_) database_.releaseRead();
}

void Transaction::commit() {
    database_.execute(nested_ ? "RELEASE nested" : "COMMIT");
    done_ = true;
}

}  // namespace postoffice
