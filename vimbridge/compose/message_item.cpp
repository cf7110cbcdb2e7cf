// VIMSETMESSAGEITEM: appends note text, from memory or from a file, or attaches a file,
// leaving a one-space placeholder in the note text where the attachment belongs.
#include "compose/blocks.h"
#include "compose/grow_string.h"
#include "compose/letter_case.h"
#include "compose/message_record.h"
#include "frame/boundary.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Item class 4 is answered with VIM_UNSUPPORTED_TYPE, whereas a class the switch does not list
// gives VIM_INVALID_SELECTOR.
constexpr uint32_t refusedItemClass = 4;
constexpr uint32_t refusedFileKind = 5;

bool fileExists(const char* path, struct stat* status) { return ::stat(path, status) == 0; }

// Works in the order entry, placeholder, path, file check, name, and undoes nothing on failure:
// after VIM_ATTACHMENT_NOT_FOUND the message still has the entry, its path and the space in the
// note text.
VimStatus attachFile(MapiMessage& message, const char* itemName, const char* path) {
    if (!vimbridge::growByOneEntry(message.lpFiles, message.nFileCount)) return VIM_INSUFFICIENT_MEMORY;
    // The entry counts from here on, with whatever of it could be written.
    MapiFileDesc& entry = message.lpFiles[message.nFileCount++];
    // A reallocated entry is not zero-filled, so every field gets a value before the next step can
    // fail.
    entry = MapiFileDesc{0, 0, vimbridge::growFailed, nullptr, nullptr, nullptr};
    // Two bytes are the space and its terminator. With the note text "Hello" the position is 5 and
    // the text grows to six characters.
    entry.nPosition = vimbridge::growString(&message.lpszNoteText, 2);
    if (entry.nPosition == vimbridge::growFailed) return VIM_INSUFFICIENT_MEMORY;
    message.lpszNoteText[entry.nPosition] = ' ';
    message.lpszNoteText[entry.nPosition + 1] = '\0';
    entry.lpszPathName = vimbridge::copyIntoBlock(path, std::strlen(path));
    if (entry.lpszPathName == nullptr) return VIM_INSUFFICIENT_MEMORY;
    struct stat status;
    if (!fileExists(path, &status)) return VIM_ATTACHMENT_NOT_FOUND;
    // Without an item name lpszFileName stays null.
    if (itemName != nullptr) {
        entry.lpszFileName = vimbridge::copyIntoBlock(itemName, std::strlen(itemName));
        if (entry.lpszFileName == nullptr) return VIM_INSUFFICIENT_MEMORY;
    }
    return VIM_SUCCESS;
}

bool isTextTypeName(const char* type) {
    return vimbridge::equalsIgnoringLetterCase(type, VIM_TYPE_TEXT) ||
           vimbridge::equalsIgnoringLetterCase(type, VIM_TYPE_UNWRAPPED_TEXT);
}

// An empty item succeeds before its type or buffer is looked at.
VimStatus appendTextFromMemory(MapiMessage& message, const char* type, const VimItemData& data) {
    if (data.size == 0) return VIM_SUCCESS;
    if (!isTextTypeName(type)) return VIM_UNSUPPORTED_TYPE;
    if (data.buffer == nullptr) return VIM_BAD_PARAM;
    // Appending 3 bytes to "ab" asks for 4 and gets position 2; the bytes go to 2 through 4 and
    // the terminator to 5.
    uint32_t position = vimbridge::growString(&message.lpszNoteText, size_t{data.size} + 1);
    if (position == vimbridge::growFailed) return VIM_INSUFFICIENT_MEMORY;
    // The offset counts from the start of the buffer, and the client must have size readable bytes
    // from there on.
    std::memcpy(message.lpszNoteText + position, static_cast<const char*>(data.buffer) + data.offset,
                data.size);
    message.lpszNoteText[position + data.size] = '\0';
    return VIM_SUCCESS;
}

// Takes back the room grown for text that could not be read, so the note text is as it was.
void takeBackGrownRoom(MapiMessage& message, bool hadNoteText, uint32_t length) {
    // The block was allocated only for this read, so the field goes back to null rather than to an
    // empty string.
    if (!hadNoteText) {
        KernelFree(message.lpszNoteText);
        message.lpszNoteText = nullptr;
        return;
    }
    // The read may have overwritten the old terminator. Restoring it before shrinking keeps the
    // text right even if the reallocation fails and the larger block stays.
    message.lpszNoteText[length] = '\0';
    if (void* shrunk = KernelRealloc(message.lpszNoteText, size_t{length} + 1))
        message.lpszNoteText = static_cast<char*>(shrunk);
}

// Closes the file on each return path of appendTextFromFile; unique_ptr does not call it for a
// null file.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes go in as they are: no newline translation, no character conversion.
VimStatus appendTextFromFile(MapiMessage& message, const char* path) {
    struct stat status;
    if (!fileExists(path, &status)) return VIM_OPEN_FAILURE;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) return VIM_OPEN_FAILURE;
    auto size = static_cast<size_t>(status.st_size);
    bool hadNoteText = message.lpszNoteText != nullptr;
    uint32_t position = vimbridge::growString(&message.lpszNoteText, size + 1);
    // A file that would take the note text past longestNoteText characters ends here too, before
    // anything is read.
    if (position == vimbridge::growFailed) return VIM_INSUFFICIENT_MEMORY;
    // Reads no more than the size taken earlier, so a file that has grown since then cannot
    // overrun the block.
    size_t read = std::fread(message.lpszNoteText + position, 1, size, file.get());
    if (std::ferror(file.get())) {
        // A folder, for one, opens but cannot be read.
        takeBackGrownRoom(message, hadNoteText, position);
        return VIM_OPEN_FAILURE;
    }
    // The terminator follows the bytes really read: if 10 were expected and 7 came, it goes to
    // position + 7 and the rest of the block is spare.
    message.lpszNoteText[position + read] = '\0';
    return VIM_SUCCESS;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMSETMESSAGEITEM(VimMessage* message, uint32_t itemClass, const char* type,
                                       uint32_t kind, const char* itemName, const VimItemData* data) {
    return vimbridge::guarded([&] {
        if (!vimbridge::isComposed(message)) return VIM_INVALID_OBJECT;
        switch (itemClass) {
            case refusedItemClass:
                return VIM_UNSUPPORTED_TYPE;
            case VIM_ITEM_ATTACHED_FILE:
                if (kind == refusedFileKind) return VIM_UNSUPPORTED_TYPE;
                if (kind != VIM_KIND_FILE) return VIM_INVALID_SELECTOR;
                if (data == nullptr || data->fileName == nullptr) return VIM_BAD_PARAM;
                return attachFile(*message->mapiMessage, itemName, data->fileName);
            case VIM_ITEM_NOTE_TEXT:
                if (type == nullptr || data == nullptr) return VIM_BAD_PARAM;
                // A file name wins over the buffer. The type must be non-null either way, but its
                // name is compared only for text from memory; kind and itemName play no part in
                // note text.
                if (data->fileName != nullptr)
                    return appendTextFromFile(*message->mapiMessage, data->fileName);
                return appendTextFromMemory(*message->mapiMessage, type, *data);
            default:
                return VIM_INVALID_SELECTOR;
        }
    });
}

}  // extern "C"
