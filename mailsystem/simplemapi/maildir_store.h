// The store of an account of the post office: its Maildir, with envelopes read through the
// envelope cache kept in the post office's cache folder, those of a first walk read ahead of it on
// a few threads.
#pragma once

#include "store.h"

#include "envelope_read_ahead.h"
#include "envelope_cache.h"
#include "mailbox.h"

#include <filesystem>
#include <optional>

namespace simplemapi {

class MaildirStore final : public Store {
public:
    MaildirStore(postoffice::Mailbox mailbox, const std::filesystem::path& cacheFile);

    std::optional<StoreEntry> next(std::string_view seed, bool unreadOnly) override;
    std::optional<StoreEntry> find(std::string_view id) override;
    std::optional<MailEnvelope> envelope(const StoreEntry& entry) override;
    files::UniqueFd open(const StoreEntry& entry, TempFolder& temp) override;
    bool markSeen(const StoreEntry& entry) override;
    bool remove(const StoreEntry& entry) override;
    void close() override;

private:
    // The listing's entry for id: the one find() gave last when it is that message, else
    // the listing's.
    std::optional<postoffice::MessageEntry> listed(std::string_view id);

    postoffice::Mailbox mailbox_;
    postoffice::EnvelopeCache& envelopes_;
    // What next() met last, as the listing showed it: a find() of that message right after
    // takes it from here instead of checking the listing again, which halves the cost of
    // walking the inbox. Taken by the find.
    std::optional<postoffice::MessageEntry> walked_;
    // What find() gave last, for the reads of that message that follow it.
    std::optional<postoffice::MessageEntry> found_;
    EnvelopeReadAhead readAhead_;
};

}  // namespace simplemapi
