// The MapiMessage records that MAPIReadMail hands out. Each record and every block it
// points to live in one arena of this library (not the kernel heap), remembered by the
// record's address until MAPIFreeBuffer releases them together.
#pragma once

#include "mail_texts.h"

#include <cstddef>
#include <memory>
#include <string>

namespace simplemapi {

// A new record holding content: its envelope (originator, always present, To/Cc/Bcc
// recipients, subject),
// note text and attachment files, with the given date text and message flags.
MapiMessage* makeMessageRecord(const MailContent& content, const std::string& dateReceived, FLAGS flags);

// Releases a record from makeMessageRecord and all it points to; false, and nothing
// released, for any other address.
bool releaseMessageRecord(const void* record);

// A record made on a thread that does not hand it out (one reading ahead of a walk), in room
// kept from one record to the next: the thread that hands it out takes a copy of its own, so
// that a record is released on the thread that allocated it, and the one that makes drafts
// allocates nothing per record.
class MessageRecordDraft {
public:
    // With room for most envelopes already, taken on the thread that makes the draft.
    MessageRecordDraft();

    // Makes what makeMessageRecord would, in place of the draft held.
    void make(const MailContent& content, const std::string& dateReceived, FLAGS flags);
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    // A new record as makeMessageRecord gives, a copy of the draft (which stays); not empty().
    MapiMessage* handOut() const;

private:
    // Room taken at least, enough for most envelopes, so that it seldom has to grow; and
    // kept at most between drafts, so that a record of many recipients gives back what it took.
    static constexpr size_t leastRoom = 1 << 10;
    static constexpr size_t keptRoom = 64 << 10;

    std::unique_ptr<unsigned char[]> room_;
    size_t capacity_ = 0;
    size_t size_ = 0;
};

}  // namespace simplemapi
