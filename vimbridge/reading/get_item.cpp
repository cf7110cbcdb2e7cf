// VIMGETMESSAGEITEM: one item whole, the note text into the client's buffer or an
// attachment copied into a file the client names.
#include "compose/message_record.h"
#include "frame/boundary.h"
#include "reading/attachment_copy.h"
#include "reading/message_items.h"

#include <cstring>

namespace {

// data.size is the buffer's capacity on entry and the bytes written on success. "Hello" needs 6
// with its terminator: a size of 5 gives VIM_BUF_TOO_SMALL with buffer and size untouched.
VimStatus deliverText(const MapiMessage& message, const char* type, VimItemData& data) {
    if (data.buffer == nullptr || type == nullptr) return VIM_BAD_PARAM;
    if (!vimbridge::isTextTypeName(type)) return VIM_CONV_NOT_SUPPORTED;
    const char* text = message.lpszNoteText;
    // A message without note text succeeds with size 0, not 1; the terminator is written only if
    // the buffer has room for it.
    if (text == nullptr) {
        if (data.size >= 1) static_cast<char*>(data.buffer)[0] = '\0';
        data.size = 0;
        return VIM_SUCCESS;
    }
    size_t withTerminator = std::strlen(text) + 1;
    if (data.size < withTerminator) return VIM_BUF_TOO_SMALL;
    std::memcpy(data.buffer, text, withTerminator);
    data.size = static_cast<uint32_t>(withTerminator);
    return VIM_SUCCESS;
}

// data is const here: a file's result is the copy on disk, so neither size nor buffer is touched.
VimStatus deliverFile(const MapiMessage& message, VimReference item, const char* type, uint32_t kind,
                      const VimItemData& data) {
    // Files are delivered as they are; no type of conversion applies to them.
    if (type != nullptr && type[0] != '\0') return VIM_CONV_NOT_SUPPORTED;
    // Must pass before item.index is used on lpFiles below.
    if (!vimbridge::isFileItem(item, message)) return VIM_BAD_PARAM;
    if (kind != VIM_KIND_FILE) return VIM_UNSUPPORTED_TYPE;
    if (data.fileName == nullptr) return VIM_BAD_PARAM;
    const char* source = message.lpFiles[item.index].lpszPathName;
    // An entry without a path counts as an unreadable source; copyAttachment is never called with
    // null.
    if (source == nullptr) return VIM_READ_FAILURE;
    return vimbridge::copyAttachment(source, data.fileName);
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMGETMESSAGEITEM(VimMessage* message, VimReference item, const char* type, uint32_t kind,
                                       VimItemData* data) {
    return vimbridge::guarded([&] {
        // Comes first because both deliveries dereference mapiMessage.
        if (vimbridge::isHollow(message)) return VIM_INVALID_OBJECT;
        if (data == nullptr) return VIM_BAD_PARAM;
        // kind plays no part for the note text; only deliverFile checks it.
        if (vimbridge::isTextItem(item)) return deliverText(*message->mapiMessage, type, *data);
        return deliverFile(*message->mapiMessage, item, type, kind, *data);
    });
}

}  // extern "C"
