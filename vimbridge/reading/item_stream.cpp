// VIMOPENMESSAGEITEM, VIMREADMESSAGEITEM and VIMCLOSEMESSAGEITEM: the note text delivered
// piece by piece. The stream only names its item; the progress is the client's offset.
#include "compose/message_record.h"
#include "frame/boundary.h"
#include "kernel.h"
#include "reading/message_items.h"

#include <algorithm>
#include <cstring>

struct VimItemStream {
    VimMessage* message;  // not owned: the client closes its streams before the message
    VimReference item;
};

namespace {

constexpr uint32_t refusedFileKind = 5;

VimStatus checkItem(const MapiMessage& message, VimReference item, const char* type, uint32_t kind) {
    if (vimbridge::isTextItem(item)) return vimbridge::isTextTypeName(type) ? VIM_SUCCESS : VIM_CONV_NOT_SUPPORTED;
    if (!vimbridge::isFileItem(item, message)) return VIM_BAD_PARAM;
    if (kind == refusedFileKind) return VIM_UNSUPPORTED_TYPE;
    return kind == VIM_KIND_FILE ? VIM_SUCCESS : VIM_INVALID_SELECTOR;
}

// The next piece from offset on, the terminator counting as the text's last byte; the rest
// of the buffer's size is zero-filled.
void readPiece(const char* text, VimItemData& data) {
    size_t length = std::strlen(text);
    if (data.offset > length) {
        data.size = 0;
        return;
    }
    size_t piece = std::min<size_t>(data.size, length + 1 - data.offset);
    auto* buffer = static_cast<char*>(data.buffer);
    std::memcpy(buffer, text + data.offset, piece);
    std::memset(buffer + piece, 0, data.size - piece);
    data.size = static_cast<uint32_t>(piece);
    data.offset += static_cast<uint32_t>(piece);
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMOPENMESSAGEITEM(VimMessage* message, VimReference item, const char* type, uint32_t kind,
                                        VimItemStream** stream) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(message)) return VIM_INVALID_OBJECT;
        if (stream == nullptr || type == nullptr) return VIM_BAD_PARAM;
        VimStatus status = checkItem(*message->mapiMessage, item, type, kind);
        if (status != VIM_SUCCESS) return status;
        *stream = static_cast<VimItemStream*>(KernelAlloc(sizeof(VimItemStream)));
        if (*stream == nullptr) return VIM_INSUFFICIENT_MEMORY;
        (*stream)->message = message;
        (*stream)->item = item;
        return VIM_SUCCESS;
    });
}

VIM_EXPORT VimStatus VIMREADMESSAGEITEM(VimItemStream* stream, VimItemData* data) {
    return vimbridge::guarded([&] {
        if (stream == nullptr || vimbridge::isHollow(stream->message)) return VIM_INVALID_OBJECT;
        if (data == nullptr || data->buffer == nullptr) return VIM_BAD_PARAM;
        if (!vimbridge::isTextItem(stream->item)) return VIM_BAD_PARAM;
        const char* text = stream->message->mapiMessage->lpszNoteText;
        readPiece(text == nullptr ? "" : text, *data);
        return VIM_SUCCESS;
    });
}

VIM_EXPORT VimStatus VIMCLOSEMESSAGEITEM(VimItemStream* stream) {
    return vimbridge::guarded([&] {
        if (stream == nullptr) return VIM_INVALID_OBJECT;
        KernelFree(stream);
        return VIM_SUCCESS;
    });
}

}  // extern "C"
