#include "envelope_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace postoffice {

namespace {

constexpr const char* fileName = "ostrelle-envelopes.db";

std::optional<std::string> optionalColumn(const Statement& row, int column) { return row.optionalText(column); }

}  // namespace

EnvelopeCache& EnvelopeCache::of(const std::filesystem::path& folder) {
    static std::mutex registryLock;
    static std::map<std::filesystem::path, std::unique_ptr<EnvelopeCache>> caches;
    std::lock_guard guard(registryLock);
    std::filesystem::path key = folder.lexically_normal();
    if (!key.has_filename() && key.has_parent_path()) key = key.parent_path();  // "box/" is "box"
    auto& cache = caches[key];
    if (!cache) cache = std::make_unique<EnvelopeCache>(key);
    return *cache;
}

EnvelopeCache::EnvelopeCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

EnvelopeCache::~EnvelopeCache() {
    std::lock_guard guard(lock_);
    writePending();
    if (file_ && owner_ != ::getpid()) (void)file_.release();  // the parent's connection
}

void EnvelopeCache::openFile() {
    if (opened_) return;
    opened_ = true;
    try {
        std::filesystem::path path = folder_ / fileName;
        file_ = std::make_unique<Database>(path, true);
        owner_ = ::getpid();
        file_->execute("PRAGMA synchronous=NORMAL");
        file_->execute(
            "CREATE TABLE IF NOT EXISTS envelopes ("
            " name TEXT PRIMARY KEY, subject TEXT, sender_name TEXT, sender_address TEXT,"
            " date_received TEXT, message_id TEXT, extra BLOB NOT NULL)");
        loadFile();
    } catch (const Error&) {
        abandonFile();
    }
}

void EnvelopeCache::loadFile() {
    Statement rows = file_->prepare(
        "SELECT name, subject, sender_name, sender_address, date_received, message_id, extra FROM envelopes");
    while (rows.step() && envelopes_.size() < maxEntries) {
        std::vector<unsigned char> extra = rows.blob(6);
        Envelope envelope{optionalColumn(rows, 1), optionalColumn(rows, 2), optionalColumn(rows, 3),
                          optionalColumn(rows, 4), optionalColumn(rows, 5), std::string(extra.begin(), extra.end())};
        envelopes_.emplace(rows.text(0), std::move(envelope));
    }
}

void EnvelopeCache::abandonFile() {
    if (file_ && owner_ != ::getpid()) (void)file_.release();
    file_.reset();
    unwritten_.clear();
    forgotten_.clear();
}

bool EnvelopeCache::writesFile() const { return file_ && owner_ == ::getpid(); }

void EnvelopeCache::writePending() {
    if (!writesFile() || (unwritten_.empty() && forgotten_.empty())) return;
    try {
        Transaction transaction(*file_);
        Statement remove = file_->prepare("DELETE FROM envelopes WHERE name = ?1");
        for (const std::string& name : forgotten_) {
            remove.bind(1, name).run();
            remove.reset();
        }
        Statement insert = file_->prepare(
            "INSERT OR REPLACE INTO envelopes"
            " (name, subject, sender_name, sender_address, date_received, message_id, extra)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        for (const std::string& name : unwritten_) {
            auto found = envelopes_.find(name);
            if (found == envelopes_.end()) continue;
            const Envelope& envelope = found->second;
            insert.bind(1, name)
                .bind(2, envelope.subject)
                .bind(3, envelope.senderName)
                .bind(4, envelope.senderAddress)
                .bind(5, envelope.dateReceived)
                .bind(6, envelope.messageId)
                .bindBlob(7, envelope.extra.data(), envelope.extra.size())
                .run();
            insert.reset();
        }
        transaction.commit();
        unwritten_.clear();
        forgotten_.clear();
    } catch (const Error&) {
        abandonFile();
    }
}

std::optional<Envelope> EnvelopeCache::find(const MessageEntry& entry) {
    std::lock_guard guard(lock_);
    openFile();
    auto found = envelopes_.find(entry.baseName);
    if (found == envelopes_.end()) return std::nullopt;
    return found->second;
}

void EnvelopeCache::store(const MessageEntry& entry, Envelope envelope) {
    std::lock_guard guard(lock_);
    openFile();
    if (envelopes_.size() >= maxEntries) envelopes_.clear();
    envelopes_.insert_or_assign(entry.baseName, std::move(envelope));
    if (!file_) return;
    unwritten_.push_back(entry.baseName);
    writeWhenDue();
}

void EnvelopeCache::writeWhenDue() {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    if (unwritten_.size() + forgotten_.size() == 1) pendingSince_ = now;
    if (unwritten_.size() >= batchSize || forgotten_.size() >= batchSize || now - pendingSince_ >= batchAge)
        writePending();
}

void EnvelopeCache::forget(const MessageEntry& entry) {
    std::lock_guard guard(lock_);
    openFile();
    envelopes_.erase(entry.baseName);
    if (!file_) return;
    forgotten_.push_back(entry.baseName);
    writeWhenDue();
}

size_t EnvelopeCache::size() {
    std::lock_guard guard(lock_);
    openFile();
    return envelopes_.size();
}

void EnvelopeCache::clear() {
    std::lock_guard guard(lock_);
    openFile();
    envelopes_.clear();
    unwritten_.clear();
    forgotten_.clear();
    if (!file_ || owner_ != ::getpid()) return;
    try {
        file_->execute("DELETE FROM envelopes");
    } catch (const Error&) {
        abandonFile();
    }
}

void EnvelopeCache::flush() {
    std::lock_guard guard(lock_);
    writePending();
}

}  // namespace postoffice
