#include "message_record.h"

#include <forward_list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace simplemapi {

namespace {

class RecordArena {
public:
    MapiMessage message{};

    char* keep(const std::optional<std::string>& text) {
        if (!text) return nullptr;
        texts_.push_front(*text);
        return texts_.front().data();
    }

    MapiRecipDesc describe(ULONG recipClass, const MailAddress& who) {
        MapiRecipDesc entry{};
        entry.ulRecipClass = recipClass;
        entry.lpszName = keep(who.name);
        entry.lpszAddress = keep(who.address);
        return entry;
    }

    std::unique_ptr<MapiRecipDesc> originator;
    std::vector<MapiRecipDesc> recipients;
    std::vector<MapiFileDesc> files;

private:
    std::forward_list<std::string> texts_;  // nodes never move, so their data stays put
};

struct Registry {
    std::mutex lock;
    std::unordered_map<const void*, std::unique_ptr<RecordArena>> arenas;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

void fillEnvelope(RecordArena& arena, const MailEnvelope& envelope) {
    MapiMessage& message = arena.message;
    message.lpszSubject = arena.keep(envelope.subject);
    // A received message always has an originator record, its texts absent when the
    // message names no sender, so that a reader can take it like any other.
    arena.originator =
        std::make_unique<MapiRecipDesc>(arena.describe(MAPI_ORIG, envelope.originator.value_or(MailAddress{})));
    message.lpOriginator = arena.originator.get();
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
