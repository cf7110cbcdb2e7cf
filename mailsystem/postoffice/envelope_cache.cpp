#include "envelope_cache.h"

#include <map>
#include <memory>

namespace postoffice {

EnvelopeCache& EnvelopeCache::of(const std::filesystem::path& folder) {
    static std::mutex registryLock;
    static std::map<std::filesystem::path, std::unique_ptr<EnvelopeCache>> caches;
    std::lock_guard guard(registryLock);
    std::filesystem::path key = folder.lexically_normal();
    auto& cache = caches[key];
    if (!cache) cache = std::make_unique<EnvelopeCache>();
    return *cache;
}

std::optional<Envelope> EnvelopeCache::find(const MessageEntry& entry) const {
    std::lock_guard guard(lock_);
    auto found = envelopes_.find(entry.baseName);
    if (found == envelopes_.end()) return std::nullopt;
    return found->second;
}

void EnvelopeCache::store(const MessageEntry& entry, Envelope envelope) {
    std::lock_guard guard(lock_);
    if (envelopes_.size() >= maxEntries) envelopes_.clear();
    envelopes_.insert_or_assign(entry.baseName, std::move(envelope));
}

void EnvelopeCache::forget(const MessageEntry& entry) {
    std::lock_guard guard(lock_);
    envelopes_.erase(entry.baseName);
}

size_t EnvelopeCache::size() const {
    std::lock_guard guard(lock_);
    return envelopes_.size();
}

void EnvelopeCache::clear() {
    std::lock_guard guard(lock_);
    envelopes_.clear();
}

}  // namespace postoffice
