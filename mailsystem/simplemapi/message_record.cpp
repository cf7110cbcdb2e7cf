#include "message_record.h"

#include <string>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace simplemapi {

namespace {

// A record and everything it points to: its texts in one block, sized before it is
// filled so that it never moves.
class RecordArena {
public:
    MapiMessage message{};

    // Counts a text that keep() will hold.
    void reserve(const std::string& text) { room_ += text.size() + 1; }
    void reserve(const std::optional<std::string>& text) {
        if (text) reserve(*text);
    }
    void reserve(const MailAddress& who) {
        reserve(who.name);
        reserve(who.address);
    }
    void allocate() { texts_.reserve(room_); }

    char* keep(const std::string& text) {
        size_t offset = texts_.size();
        texts_.append(text).push_back('\0');
        return texts_.data() + offset;
    }
    char* keep(const std::optional<std::string>& text) { return text ? keep(*text) : nullptr; }

    MapiRecipDesc describe(ULONG recipClass, const MailAddress& who) {
        MapiRecipDesc entry{};
        entry.ulRecipClass = recipClass;
        entry.lpszName = keep(who.name);
        entry.lpszAddress = keep(who.address);
        return entry;
    }

    MapiRecipDesc originator{};
    std::vector<MapiRecipDesc> recipients;
    std::vector<MapiFileDesc> files;

private:
    size_t room_ = 0;
    std::string texts_;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<const void*, std::unique_ptr<RecordArena>> arenas;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

void reserveTexts(RecordArena& arena, const MailContent& content, const std::string& dateReceived) {
    arena.reserve(content.envelope.subject);
    if (content.envelope.originator) arena.reserve(*content.envelope.originator);
    for (const MailRecipient& recipient : content.envelope.recipients) arena.reserve(recipient.who);
    for (const MailAttachment& attachment : content.attachments) {
        arena.reserve(attachment.path);
        arena.reserve(attachment.fileName);
    }
    arena.reserve(content.noteText);
    arena.reserve(dateReceived);
    arena.allocate();
}

void fillEnvelope(RecordArena& arena, const MailEnvelope& envelope) {
    MapiMessage& message = arena.message;
    message.lpszSubject = arena.keep(envelope.subject);
    // A received message always has an originator record, its texts absent when the
    // message names no sender, so that a reader can take it like any other.
    arena.originator = envelope.originator ? arena.describe(MAPI_ORIG, *envelope.originator)
                                           : arena.describe(MAPI_ORIG, MailAddress{});
    message.lpOriginator = &arena.originator;
    arena.recipients.reserve(envelope.recipients.size());
    for (const MailRecipient& recipient : envelope.recipients)
        arena.recipients.push_back(arena.describe(recipient.recipClass, recipient.who));
    message.nRecipCount = static_cast<ULONG>(arena.recipients.size());
    message.lpRecips = arena.recipients.empty() ? nullptr : arena.recipients.data();
}

void fillFiles(RecordArena& arena, const std::vector<MailAttachment>& attachments) {
    for (const MailAttachment& attachment : attachments) {
        MapiFileDesc entry{};
        entry.nPosition = ~ULONG{0};
        entry.lpszPathName = arena.keep(attachment.path);
        entry.lpszFileName = arena.keep(attachment.fileName);
        arena.files.push_back(entry);
    }
    arena.message.nFileCount = static_cast<ULONG>(arena.files.size());
    arena.message.lpFiles = arena.files.empty() ? nullptr : arena.files.data();
}

}  // namespace

MapiMessage* makeMessageRecord(const MailContent& content, const std::string& dateReceived, FLAGS flags) {
    auto arena = std::make_unique<RecordArena>();
    reserveTexts(*arena, content, dateReceived);
    fillEnvelope(*arena, content.envelope);
    fillFiles(*arena, content.attachments);
    arena->message.lpszNoteText = arena->keep(content.noteText);
    arena->message.lpszDateReceived = arena->keep(dateReceived);
    arena->message.flFlags = flags;
    MapiMessage* record = &arena->message;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.arenas.emplace(record, std::move(arena));
    return record;
}

bool releaseMessageRecord(const void* record) {
    std::unique_ptr<RecordArena> arena;
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto found = r.arenas.find(record);
    if (found == r.arenas.end()) return false;
    arena = std::move(found->second);
    r.arenas.erase(found);
    return true;
}

}  // namespace simplemapi
