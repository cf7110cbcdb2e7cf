// What Simple MAPI reads a session's inbox through: one small interface with a store for
// each place an account's mail can live (a Maildir of the post office, an INBOX on an IMAP
// server). The calls above it never ask which one they have.
//
// Identifiers are at most postoffice::maxMessageIdLength characters, stable while their
// message exists, and sort as plain strings in delivery order, so "the message after a
// seed" is defined even when the seed's message is gone. Failures of the store throw
// Failure (a Simple MAPI result); a message that is gone is simply not found.
#pragma once

#include "mail_texts.h"
#include "temp_folder.h"
#include "unique_fd.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace simplemapi {

// One message as the store's listing shows it.
struct StoreEntry {
    std::string id;
    bool unread = false;
    std::time_t delivered = 0;  // when the message reached the mailbox
};

class Store {
public:
    virtual ~Store() = default;

    // The first message whose identifier sorts after seed (the first of all for an empty
    // seed), passing over read ones when unreadOnly; null at the end.
    virtual std::optional<StoreEntry> next(std::string_view seed, bool unreadOnly) = 0;
    virtual std::optional<StoreEntry> find(std::string_view id) = 0;
    // The header of entry's message, leaving its read state alone; null when it is gone.
    virtual std::optional<MailEnvelope> envelope(const StoreEntry& entry) = 0;
    // The envelope record of entry's message with messageFlags, as MAPIReadMail gives it,
    // when the store made one ahead of the caller; else null, and envelope() tells.
    virtual MapiMessage* takeEnvelopeRecord(const StoreEntry& entry, FLAGS messageFlags) {
        (void)entry;
        (void)messageFlags;
        return nullptr;
    }
    // The whole message, open for reading from its start (a file of temp where the store
    // has to fetch it); an invalid descriptor when it is gone.
    virtual files::UniqueFd open(const StoreEntry& entry, TempFolder& temp) = 0;
    // Marks the message read; false when it is gone.
    virtual bool markSeen(const StoreEntry& entry) = 0;
    // Removes that message and no other; false when it is gone.
    virtual bool remove(const StoreEntry& entry) = 0;
    // The session ends: what the store keeps for later sessions is written out.
    virtual void close() = 0;
};

}  // namespace simplemapi
