/*
 * Packs a parsed message into a single allocation and keeps account of the records given to
 * callers. layoutOf() measures and fillRecord() then writes, and the two must agree on every text.
 * makeMessageRecord() fills a fresh block, while MessageRecordDraft fills a room it reuses and
 * hands out copies with their pointers moved. Both end in handedOut(), which enters the address in
 * a table guarded by a mutex; releaseMessageRecord() consults that table before it frees.
 */
#include "message_record.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace simplemapi {

namespace {

// A record is one block: the MapiMessage, the originator, the recipients, the files, then
// every text. Its size is known before it is filled, so nothing in it ever moves, and
// releasing it is a single free wherever it was made.
class RecordLayout {
public:
    // An absent text takes no room and becomes a null pointer; an empty one takes a byte for its
    // closing null.
    void text(const std::optional<std::string>& value) {
        if (value) text(*value);
    }
    void text(const std::string& value) { textBytes_ += value.size() + 1; }
    void address(const MailAddress& who) {
        text(who.name);
        text(who.address);
    }

    size_t recipients = 0;
    size_t files = 0;

    // Room for one originator is always counted, whether or not the message names a sender.
    size_t recipientsOffset() const { return sizeof(MapiMessage) + sizeof(MapiRecipDesc); }
    size_t filesOffset() const { return recipientsOffset() + recipients * sizeof(MapiRecipDesc); }
    size_t textsOffset() const { return filesOffset() + files * sizeof(MapiFileDesc); }
    size_t size() const { return textsOffset() + textBytes_; }

private:
    size_t textBytes_ = 0;
};

static_assert(alignof(MapiRecipDesc) <= alignof(MapiMessage) && alignof(MapiFileDesc) <= alignof(MapiMessage));
// The arrays follow one another without padding. These checks make each offset fall on a boundary
// its type accepts; texts need no alignment and so come last.
static_assert(sizeof(MapiMessage) % alignof(MapiRecipDesc) == 0 && sizeof(MapiRecipDesc) % alignof(MapiFileDesc) == 0);

class RecordFiller {
public:
    // The message and the originator start out zeroed, so fields nobody fills stay null or 0. The
    // two arrays are only addresses here; their entries are created one by one in addRecipient()
    // and addFile().
    RecordFiller(unsigned char* block, const RecordLayout& layout)
        : message_(new (block) MapiMessage{}),
          originator_(new (block + sizeof(MapiMessage)) MapiRecipDesc{}),
          recipients_(reinterpret_cast<MapiRecipDesc*>(block + layout.recipientsOffset())),
          files_(reinterpret_cast<MapiFileDesc*>(block + layout.filesOffset())),
          texts_(reinterpret_cast<char*>(block + layout.textsOffset())) {}

    MapiMessage& message() { return *message_; }
    MapiRecipDesc& originator() { return *originator_; }
    // No bound is checked: there may be no more calls than the layout counted recipients, and
    // likewise for files.
    MapiRecipDesc& addRecipient() { return *new (&recipients_[recipientCount_++]) MapiRecipDesc{}; }
    MapiFileDesc& addFile() { return *new (&files_[fileCount_++]) MapiFileDesc{}; }
    size_t recipientCount() const { return recipientCount_; }
    size_t fileCount() const { return fileCount_; }
    MapiRecipDesc* recipients() const { return recipients_; }
    MapiFileDesc* files() const { return files_; }

    // Advances by the text's size plus one, exactly what RecordLayout::text() counted for it.
    char* keep(const std::string& text) {
        char* kept = texts_;
        std::memcpy(kept, text.data(), text.size());
        kept[text.size()] = '\0';
        texts_ += text.size() + 1;
        return kept;
    }
    char* keep(const std::optional<std::string>& text) { return text ? keep(*text) : nullptr; }
    void describe(MapiRecipDesc& entry, ULONG recipClass, const MailAddress& who) {
        entry.ulRecipClass = recipClass;
        entry.lpszName = keep(who.name);
        entry.lpszAddress = keep(who.address);
    }

private:
    MapiMessage* message_;
    MapiRecipDesc* originator_;
    MapiRecipDesc* recipients_;
    MapiFileDesc* files_;
    char* texts_;
    size_t recipientCount_ = 0;
    size_t fileCount_ = 0;
};

// Must count every text that fillEnvelope(), fillFiles() and fillRecord() keep, or filling would
// run past the block. Order does not matter, as only the sum is used: a subject "Hi" and a date of
// 16 characters need 3 + 17 = 20 bytes of text.
RecordLayout layoutOf(const MailContent& content, const std::string& dateReceived) {
    RecordLayout layout;
    layout.text(content.envelope.subject);
    if (content.envelope.originator) layout.address(*content.envelope.originator);
    for (const MailRecipient& recipient : content.envelope.recipients) layout.address(recipient.who);
    for (const MailAttachment& attachment : content.attachments) {
        layout.text(attachment.path);
        layout.text(attachment.fileName);
    }
    layout.text(content.noteText);
    layout.text(dateReceived);
    layout.recipients = content.envelope.recipients.size();
    layout.files = content.attachments.size();
    return layout;
}

void fillEnvelope(RecordFiller& record, const MailEnvelope& envelope) {
    MapiMessage& message = record.message();
    message.lpszSubject = record.keep(envelope.subject);
    // A received message always has an originator record, its texts absent when the
    // message names no sender, so that a reader can take it like any other.
    if (envelope.originator) record.describe(record.originator(), MAPI_ORIG, *envelope.originator);
    message.lpOriginator = &record.originator();
    for (const MailRecipient& recipient : envelope.recipients)
        record.describe(record.addRecipient(), recipient.recipClass, recipient.who);
    message.nRecipCount = static_cast<ULONG>(record.recipientCount());
    // Null when there are none, since the array's address would then be that of whatever follows
    // it.
    message.lpRecips = record.recipientCount() == 0 ? nullptr : record.recipients();
}

void fillFiles(RecordFiller& record, const std::vector<MailAttachment>& attachments) {
    for (const MailAttachment& attachment : attachments) {
        MapiFileDesc& entry = record.addFile();
        // All bits set is Simple MAPI's way of saying that the attachment has no stated position
        // in the text.
        entry.nPosition = ~ULONG{0};
        entry.lpszPathName = record.keep(attachment.path);
        entry.lpszFileName = record.keep(attachment.fileName);
    }
    record.message().nFileCount = static_cast<ULONG>(record.fileCount());
    record.message().lpFiles = record.fileCount() == 0 ? nullptr : record.files();
}

void fillRecord(unsigned char* block, const RecordLayout& layout, const MailContent& content,
                const std::string& dateReceived, FLAGS flags) {
    RecordFiller record(block, layout);
    fillEnvelope(record, content.envelope);
    fillFiles(record, content.attachments);
    record.message().lpszNoteText = record.keep(content.noteText);
    record.message().lpszDateReceived = record.keep(dateReceived);
    record.message().flFlags = flags;
}

// A record's pointers all lead into its own block (or are null): a copy of the block at to
// has each moved by the distance from the original at from.
template <typename T>
void shift(T*& pointer, const unsigned char* from, unsigned char* to) {
    // With from at 1000 and to at 5000, a pointer to 1040 becomes 5040. Null stays null, so fields
    // never filled can be passed in as well.
    if (pointer != nullptr)
        pointer = reinterpret_cast<T*>(to + (reinterpret_cast<const unsigned char*>(pointer) - from));
}

void relocate(MapiRecipDesc& entry, const unsigned char* from, unsigned char* to) {
    shift(entry.lpszName, from, to);
    shift(entry.lpszAddress, from, to);
    shift(entry.lpEntryID, from, to);
}

void relocate(MapiMessage& message, const unsigned char* from, unsigned char* to) {
    for (char** text : {&message.lpszSubject, &message.lpszNoteText, &message.lpszMessageType,
                        &message.lpszDateReceived, &message.lpszConversationID})
        shift(*text, from, to);
    // These pointers move before anything is reached through them. Until then they lead into the
    // original block, and relocating the entries there would spoil the original and leave the
    // copy's untouched.
    shift(message.lpOriginator, from, to);
    shift(message.lpRecips, from, to);
    shift(message.lpFiles, from, to);
    if (message.lpOriginator != nullptr) relocate(*message.lpOriginator, from, to);
    for (ULONG index = 0; index < message.nRecipCount; ++index) relocate(message.lpRecips[index], from, to);
    for (ULONG index = 0; index < message.nFileCount; ++index) {
        shift(message.lpFiles[index].lpszPathName, from, to);
        shift(message.lpFiles[index].lpszFileName, from, to);
        shift(message.lpFiles[index].lpFileType, from, to);
    }
}

// The records handed out and not yet released: a set of addresses kept in one table
// (open addressing, at most half full), so that making and releasing one allocates nothing
// beside the record.
class Registry {
public:
    void add(const void* record) {
        std::lock_guard guard(lock_);
        // Marks of removed records count as used, so at least half the places stay empty and every
        // search meets one. With 64 places the 33rd record triggers a rebuild to 128; with 10
        // records and 22 marks it stays at 64 and only clears the marks.
        if ((count_ + removed_ + 1) * 2 > places_.size()) rebuild(std::max<size_t>(64, count_ * 4));
        places_[freePlace(record)] = record;
        ++count_;
    }
    // A record released earlier is no longer found and gives false.
    bool remove(const void* record) {
        std::lock_guard guard(lock_);
        // With no places the search would have nothing to look at, and its mask would be
        // meaningless.
        if (places_.empty()) return false;
        size_t place = placeOf(record);
        if (places_[place] != record) return false;
        // A mark, not null: null would end the search for records that had been placed further
        // along.
        places_[place] = removedMark();
        --count_;
        ++removed_;
        return true;
    }

private:
    // The address of a static object, which can equal neither null nor the address of a live
    // record.
    static const void* removedMark() {
        static const char mark = 0;
        return &mark;
    }
    // The lowest bits of aligned addresses hardly vary, so they are shifted out before the rest is
    // spread by the multiplication. Masking with the size less one needs a power of two.
    size_t start(const void* record) const {
        auto bits = reinterpret_cast<uintptr_t>(record);
        return static_cast<size_t>((bits >> 4) * 0x9e3779b97f4a7c15ULL) & (places_.size() - 1);
    }
    // Passes over removal marks and stops at the record or at the first empty place.
    size_t placeOf(const void* record) const {
        for (size_t place = start(record);; place = (place + 1) & (places_.size() - 1))
            if (places_[place] == record || places_[place] == nullptr) return place;
    }
    // Takes the first mark or empty place without looking for the record itself, so an address
    // must not be added twice.
    size_t freePlace(const void* record) const {
        for (size_t place = start(record);; place = (place + 1) & (places_.size() - 1))
            if (places_[place] == nullptr || places_[place] == removedMark()) return place;
    }
    void rebuild(size_t minimum) {
        size_t size = 64;
        while (size < minimum) size *= 2;
        // Allocated before anything changes, so a failure here leaves the old table whole.
        std::vector<const void*> old(size, nullptr);
        // The empty table must be in place first, because freePlace() searches places_.
        old.swap(places_);
        removed_ = 0;
        for (const void* record : old)
            if (record != nullptr && record != removedMark()) places_[freePlace(record)] = record;
    }

    std::mutex lock_;
    std::vector<const void*> places_;  // a power of two of them
    size_t count_ = 0;
    size_t removed_ = 0;
};

// Shared by all threads and created on first use.
Registry& registry() {
    static Registry records;
    return records;
}

// The record filled in block, handed out: remembered, and no longer block's to release.
MapiMessage* handedOut(std::unique_ptr<unsigned char[]> block) {
    MapiMessage* made = reinterpret_cast<MapiMessage*>(block.get());
    // Growing the table can throw; block still owns the memory at this point and frees it.
    registry().add(made);
    block.release();
    return made;
}

}  // namespace

MapiMessage* makeMessageRecord(const MailContent& content, const std::string& dateReceived, FLAGS flags) {
    RecordLayout layout = layoutOf(content, dateReceived);
    std::unique_ptr<unsigned char[]> block(new unsigned char[layout.size()]);
    fillRecord(block.get(), layout, content, dateReceived, flags);
    return handedOut(std::move(block));
}

bool releaseMessageRecord(const void* record) {
    // The address leaves the table before the memory is freed. Otherwise another thread could be
    // given the same address and add it while the old entry still stood.
    if (!registry().remove(record)) return false;
    delete[] static_cast<const unsigned char*>(record);
    return true;
}

MessageRecordDraft::MessageRecordDraft()
    : room_(std::make_unique_for_overwrite<unsigned char[]>(leastRoom)), capacity_(leastRoom) {}

void MessageRecordDraft::make(const MailContent& content, const std::string& dateReceived, FLAGS flags) {
    RecordLayout layout = layoutOf(content, dateReceived);
    // Cleared first, so that a failure below does not leave the size of an earlier record
    // standing.
    size_ = 0;
    // A new room is made when the record does not fit, or when the room has outgrown keptRoom and
    // this record no longer needs that much. One huge message thus does not hold its memory for
    // good.
    if (layout.size() > capacity_ || (capacity_ > keptRoom && layout.size() <= keptRoom)) {
        // Rounded up to a power of two, so slightly larger records later fit as well: 5000 bytes
        // get 8192 when leastRoom is no larger.
        size_t room = std::bit_ceil(std::max(layout.size(), leastRoom));
        room_ = std::make_unique_for_overwrite<unsigned char[]>(room);
        capacity_ = room;
    }
    fillRecord(room_.get(), layout, content, dateReceived, flags);
    size_ = layout.size();
}

// Needs a successful make() before it. The room is left unchanged, so the same draft can be handed
// out repeatedly, each copy with its own block to release.
MapiMessage* MessageRecordDraft::handOut() const {
    std::unique_ptr<unsigned char[]> block(new unsigned char[size_]);
    std::memcpy(block.get(), room_.get(), size_);
    relocate(*reinterpret_cast<MapiMessage*>(block.get()), room_.get(), block.get());
    return handedOut(std::move(block));
}

}  // namespace simplemapi
