// The store of an account of the post office: its Maildir, with envelopes read through the
// envelope cache kept in the post office's cache folder and the listing kept beside it (saved
// when the session ends). A walk over a mailbox is read ahead of on a few threads: they
// parse the files the cache lacks and, where a watch tells of every change in the Maildir,
// look at the files the cache holds, so that the walk itself opens and looks at none.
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
    MapiMessage* takeEnvelopeRecord(const StoreEntry& entry, FLAGS messageFlags) override;
    files::UniqueFd open(const StoreEntry& entry, TempFolder& temp) override;
    bool markSeen(const StoreEntry& entry) override;
    bool remove(const StoreEntry& entry) override;
    void close() override;

private:
    // The listing's entry for id: the one find() gave last when it is that message, else
    // the listing's; null when it lists none.
    const postoffice::MessageEntry* listed(std::string_view id);
    void forgetEntries();

    postoffice::Mailbox mailbox_;
    postoffice::EnvelopeCache& envelopes_;
    // What next() met last, as the listing showed it: a find() of that message right after
    // takes it from here instead of checking the listing again, which halves the cost of
    // walking the inbox. Taken by the find. The entries keep their room from message to
    // message, so a walk makes no new texts for them.
    postoffice::MessageEntry walked_;
    bool hasWalked_ = false;
    // What find() gave last, for the reads of that message that follow it.
    postoffice::MessageEntry found_;
    bool hasFound_ = false;
    postoffice::MessageEntry looked_;  // a listing entry of any other message
    EnvelopeReadAhead readAhead_;
};

}  // namespace simplemapi
