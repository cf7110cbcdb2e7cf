// VIMENUMERATEMESSAGEITEMS: steps through a message's items from a position, forward or
// backward, and describes every skip-th one in an item record.
#include "compose/message_record.h"
#include "frame/boundary.h"
#include "frame/strings.h"
#include "reading/message_items.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using vimbridge::fileItemKind;
using vimbridge::textItemKind;

// The state of one call. position refers to the client's own reference, so each step is visible to
// the client at once, even when the call later fails, and the next call resumes from there.
struct Walk {
    const MapiMessage& message;
    VimReference& position;
    bool forward;
    bool attachmentsOnly;  // the class filter asks for file items
    bool textOnly;         // the class filter asks for anything else: only the note text
};

// Finished is the normal end of the list; NoItem means the client's position names nothing in this
// message.
enum class Step { Moved, Finished, NoItem };

// The all-zero reference stands before the first item, so the first forward step lands on an item
// instead of passing one.
bool isStart(const VimReference& position) { return position.kind == 0 && position.index == 0; }

// Order of the items: the note text, then files 0 to nFileCount - 1. With two files, a walk from
// the start visits text, file 0, file 1, then finishes with index 2.
Step stepForward(Walk& walk) {
    VimReference& position = walk.position;
    const ULONG files = walk.message.nFileCount;
    if (isStart(position)) {
        // Moved even when the message has no files; deliver notices that file 0 does not exist and
        // ends the walk.
        position = walk.attachmentsOnly ? VimReference{fileItemKind, 0} : VimReference{textItemKind, 0};
        return Step::Moved;
    }
    if (vimbridge::isTextItem(position)) {
        position = VimReference{fileItemKind, 0};
        return files == 0 ? Step::Finished : Step::Moved;
    }
    if (!vimbridge::isFileItem(position, walk.message)) return Step::NoItem;
    ++position.index;
    return position.index == files ? Step::Finished : Step::Moved;
}

// The mirror of stepForward, but position stays on the first item when the walk finishes. The
// start position never gets here, since the export accepts it only with skip 1.
Step stepBackward(Walk& walk) {
    VimReference& position = walk.position;
    if (vimbridge::isTextItem(position)) return Step::Finished;
    if (!vimbridge::isFileItem(position, walk.message)) return Step::NoItem;
    if (position.index > 0) {
        --position.index;
        return Step::Moved;
    }
    // The note text precedes file 0 but is outside the filter, so file 0 is the first item here.
    if (walk.attachmentsOnly) return Step::Finished;
    position = VimReference{textItemKind, 0};
    return Step::Moved;
}

size_t textLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

// Record sizes have 32 bits: a larger file is reported as 4294967295 rather than wrapped to a
// small number.
uint32_t clampedSize(uint64_t size) {
    return size > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                       : static_cast<uint32_t>(size);
}

// Text fields are cut to their size less the terminator.
void copyField(char* field, size_t fieldSize, const char* text) { vimbridge::copyBounded(field, text, fieldSize - 1); }

// The size includes the terminator, as VIMGETMESSAGEITEM needs it: 6 for "Hello", 1 for an empty
// text, 0 for an absent one.
void describeText(VimItemRecord& record, const MapiMessage& message) {
    record.itemClass = VIM_ITEM_NOTE_TEXT;
    copyField(record.type, sizeof record.type, VIM_TYPE_TEXT);
    copyField(record.name, sizeof record.name, message.lpszSubject);
    const char* text = message.lpszNoteText;
    record.size = text == nullptr ? 0 : clampedSize(uint64_t{textLength(text)} + 1);
}

// The size comes from the file on disk at this moment, so a missing path or a failing stat yields
// no record. type is left empty, which deliverFile accepts.
bool describeFile(VimItemRecord& record, const MapiFileDesc& file) {
    struct stat status;
    if (file.lpszPathName == nullptr || ::stat(file.lpszPathName, &status) != 0) return false;
    record.itemClass = VIM_ITEM_ATTACHED_FILE;
    copyField(record.name, sizeof record.name, file.lpszFileName);
    copyField(record.path, sizeof record.path, file.lpszPathName);
    record.size = clampedSize(static_cast<uint64_t>(status.st_size));
    return true;
}

enum class Delivery { Written, Finished, Failed };

// Describes the item the walk stands on. The end can show up here too, because a step checks
// neither the textOnly filter nor, from the start, whether a file exists.
Delivery deliver(const Walk& walk, VimItemRecord& record) {
    const VimReference& position = walk.position;
    bool onFile = position.kind == fileItemKind;
    if (onFile && (position.index == walk.message.nFileCount || walk.textOnly)) return Delivery::Finished;
    // Built aside and zeroed, so the client's record changes only on success and holds no
    // leftovers in unset fields.
    VimItemRecord described{};
    if (onFile && !describeFile(described, walk.message.lpFiles[position.index])) return Delivery::Failed;
    if (!onFile) describeText(described, walk.message);
    described.reference = position;
    record = described;
    return Delivery::Written;
}

// The end of the list is still a success: count drops to the records written, possibly 0, and more
// is cleared.
VimStatus finish(uint16_t* count, uint16_t written, uint16_t* more) {
    *count = written;
    *more = 0;
    return VIM_SUCCESS;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMENUMERATEMESSAGEITEMS(VimMessage* message, VimReference* position, int32_t skip,
                                              uint16_t* count, VimItemRecord* records, uint32_t filterSelector,
                                              uint32_t* filterValue, uint16_t* more) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(message)) return VIM_INVALID_OBJECT;
        if (position == nullptr || count == nullptr || records == nullptr || more == nullptr) return VIM_BAD_PARAM;
        // A skip of 0 would make the countdown wrap around instead of reaching 0. From the start
        // only a single forward step is allowed.
        if (skip == 0 || (isStart(*position) && skip != 1)) return VIM_BAD_PARAM;
        // With another selector there is no filter and filterValue is not read.
        bool filtered = filterSelector == VIM_ITEM_FILTER_CLASS;
        if (filtered && filterValue == nullptr) return VIM_BAD_PARAM;
        bool attachmentsOnly = filtered && *filterValue == VIM_ITEM_ATTACHED_FILE;
        Walk walk{*message->mapiMessage, *position, skip > 0, attachmentsOnly, filtered && !attachmentsOnly};

        *more = 1;
        // Negating as unsigned keeps the lowest int32_t defined: -3 gives 3, and -2147483648 gives
        // 2147483648.
        const uint32_t stride = skip > 0 ? static_cast<uint32_t>(skip) : 0u - static_cast<uint32_t>(skip);
        uint32_t countdown = stride;
        uint16_t written = 0;
        // With skip 2 from the note text and four files, the steps reach files 0, 1, 2, 3 and
        // records are written for 1 and 3.
        while (written < *count) {
            Step step = walk.forward ? stepForward(walk) : stepBackward(walk);
            if (step == Step::NoItem) return VIM_BAD_PARAM;
            if (step == Step::Finished) return finish(count, written, more);
            if (--countdown != 0) continue;
            countdown = stride;
            Delivery delivery = deliver(walk, records[written]);
            // count keeps the client's value here, and position already names the file that
            // failed.
            if (delivery == Delivery::Failed) return VIM_FAILURE;
            if (delivery == Delivery::Finished) return finish(count, written, more);
            ++written;
        }
        // All requested records were written. more stays 1 even if the last one was the final
        // item; only a further call finds the end.
        return VIM_SUCCESS;
    });
}

}  // extern "C"
