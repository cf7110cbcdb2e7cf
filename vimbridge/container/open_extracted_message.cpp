// VIMOPENEXTRACTEDMESSAGE: reads an extracted-message file into a new composed message.
// The file is outside input: every length is read in full width, so that a file of any
// size is read whole or refused, never cut.
#include "compose/blocks.h"
#include "compose/message_record.h"
#include "compose/new_message.h"
#include "container/bracketed_field.h"
#include "container/extracted_format.h"
#include "container/file_hold.h"
#include "frame/boundary.h"
#include "frame/strings.h"
#include "kernel.h"

#include <sys/types.h>

#include <cstdio>
#include <cstring>

namespace {

using vimbridge::FieldEnd;

// Replaces a text of the message with a copy of text.
VimStatus storeText(char*& field, const char* text) {
    KernelFree(field);
    field = vimbridge::copyIntoBlock(text, std::strlen(text));
    return field == nullptr ? VIM_INSUFFICIENT_MEMORY : VIM_SUCCESS;
}

// The rest of a line through its line end, as one read of the 128-byte line buffer takes
// it, without the line end: false when nothing is left, or when the line does not end
// within the buffer.
bool readLineRest(std::FILE* file, char (&line)[vimbridge::textLineRoom]) {
    if (std::fgets(line, sizeof line, file) == nullptr) return false;
    size_t length = std::strlen(line);
    if (length == 0 || line[length - 1] != '\n') return false;
    line[length - 1] = '\0';
    return true;
}

VimStatus readTextLine(std::FILE* file, char*& field) {
    char line[vimbridge::textLineRoom];
    if (!readLineRest(file, line)) return VIM_READ_FAILURE;
    return storeText(field, line);
}

VimStatus readSubject(std::FILE* file, VimMessage& message) {
    return readTextLine(file, message.mapiMessage->lpszSubject);
}

VimStatus readConversation(std::FILE* file, VimMessage& message) {
    return readTextLine(file, message.mapiMessage->lpszConversationID);
}

VimStatus readDate(std::FILE* file, VimMessage& message) {
    char line[vimbridge::textLineRoom];
    if (!readLineRest(file, line) || std::strlen(line) != vimbridge::dateLength) return VIM_READ_FAILURE;
    return storeText(message.mapiMessage->lpszDateReceived, line);
}

VimStatus readSender(std::FILE* file, VimMessage& message) {
    MapiMessage& content = *message.mapiMessage;
    if (content.lpOriginator != nullptr) return VIM_READ_FAILURE;
    content.lpOriginator = static_cast<MapiRecipDesc*>(KernelAlloc(sizeof(MapiRecipDesc)));
    if (content.lpOriginator == nullptr) return VIM_INSUFFICIENT_MEMORY;
    char address[vimbridge::senderFieldRoom];
    char name[vimbridge::senderFieldRoom];
    if (vimbridge::readBracketed(file, address, sizeof address, FieldEnd::blankOrLineEnd) != 0 ||
        vimbridge::readBracketed(file, name, sizeof name, FieldEnd::blankOrLineEnd) != 0)
        return VIM_READ_FAILURE;
    VimStatus status = storeText(content.lpOriginator->lpszAddress, address);
    return status == VIM_SUCCESS ? storeText(content.lpOriginator->lpszName, name) : status;
}

VimStatus readRecipient(std::FILE* file, VimMessage& message, uint32_t recipientClass) {
    static_assert(sizeof(VimAddress::value) == vimbridge::recipientFieldRoom);
    VimRecipient recipient{};
    recipient.type = VIM_TYPE_RECIPIENT;
    recipient.name.type = VIM_TYPE_NAME;
    vimbridge::copyString(recipient.name.addressType, VIM_ADDRESS_TYPE_MAPI);
    recipient.address.type = VIM_TYPE_NAME;
    if (vimbridge::readBracketed(file, recipient.address.value, sizeof recipient.address.value,
                                 FieldEnd::blankOrLineEnd) != 0 ||
        vimbridge::readBracketed(file, recipient.name.value, sizeof recipient.name.value, FieldEnd::listEntry) != 0)
        return VIM_READ_FAILURE;
    return VIMSETMESSAGERECIPIENT(&message, recipientClass, &recipient);
}

VimStatus readTo(std::FILE* file, VimMessage& message) { return readRecipient(file, message, VIM_RECIPIENT_TO); }
VimStatus readCc(std::FILE* file, VimMessage& message) { return readRecipient(file, message, VIM_RECIPIENT_CC); }

// The kinds of header line, by their first character; a To or Cc line may instead go on
// with three blanks (a continuation entry).
struct LineKind {
    const char* keyword;
    bool continues;
    VimStatus (*read)(std::FILE* file, VimMessage& message);
};

constexpr LineKind lineKinds[] = {
    {vimbridge::senderKeyword, false, readSender}, {vimbridge::subjectKeyword, false, readSubject},
    {vimbridge::dateKeyword, false, readDate},     {vimbridge::toKeyword, true, readTo},
    {vimbridge::ccKeyword, true, readCc},          {vimbridge::conversationKeyword, false, readConversation},
};

const LineKind* lineKindOf(int first) {
    for (const LineKind& kind : lineKinds)
        if (kind.keyword[0] == first) return &kind;
    return nullptr;
}

// The rest of the keyword after the line's first character; false when it differs or the
// line or file ends first.
bool readKeywordRest(std::FILE* file, const LineKind& kind) {
    const char* rest = kind.keyword + 1;
    bool matches = true;
    bool continues = kind.continues;
    for (size_t index = 0; rest[index] != '\0'; ++index) {
        int next = std::getc(file);
        if (next == EOF || next == '\n') return false;
        matches = matches && next == rest[index];
        continues = continues && next == vimbridge::continuedKeyword[index];
    }
    return matches || continues;
}

// Header lines up to the empty line or the end of the file. A line starting with a blank
// has the kind of the line before; the first line has none to take.
VimStatus readHeader(std::FILE* file, VimMessage& message) {
    int kind = ' ';
    for (;;) {
        int first = std::getc(file);
        if (first == EOF || first == '\n') return std::ferror(file) ? VIM_READ_FAILURE : VIM_SUCCESS;
        if (first != ' ') kind = first;
        const LineKind* line = lineKindOf(kind);
        if (line == nullptr || !readKeywordRest(file, *line)) return VIM_READ_FAILURE;
        VimStatus status = line->read(file, message);
        if (status != VIM_SUCCESS) return status;
    }
}

// Everything from here to the end of the file, read whole.
VimStatus readBody(std::FILE* file, off_t fileLength, MapiMessage& content) {
    off_t place = ftello(file);
    if (place < 0) return VIM_READ_FAILURE;
    off_t length = fileLength - place;
    if (length > vimbridge::longestBody) return VIM_INSUFFICIENT_MEMORY;
    if (length < 0) return VIM_READ_FAILURE;
    content.lpszNoteText = static_cast<char*>(KernelAlloc(static_cast<size_t>(length) + 1));
    if (content.lpszNoteText == nullptr) return VIM_INSUFFICIENT_MEMORY;
    size_t wanted = static_cast<size_t>(length);
    // A file that changed since its length was taken is not read as a part of itself.
    if (std::fread(content.lpszNoteText, 1, wanted, file) != wanted || std::getc(file) != EOF ||
        std::ferror(file))
        return VIM_READ_FAILURE;
    return VIM_SUCCESS;
}

// The length of the file, found at its end; -1 when it cannot be found.
off_t lengthOf(std::FILE* file) {
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    off_t length = ftello(file);
    if (length < 0 || fseeko(file, 0, SEEK_SET) != 0) return -1;
    return length;
}

VimStatus readFile(const char* path, VimMessage& message) {
    vimbridge::FileHold file(std::fopen(path, "re"));
    if (file == nullptr) return VIM_OPEN_FAILURE;
    off_t length = lengthOf(file.get());
    if (length < 0) return VIM_OPEN_FAILURE;
    VimStatus status = readHeader(file.get(), message);
    return status == VIM_SUCCESS ? readBody(file.get(), length, *message.mapiMessage) : status;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMOPENEXTRACTEDMESSAGE(VimSession* session, const char* path, VimMessage** message) {
    return vimbridge::guarded([&] {
        if (session == nullptr) return VIM_INVALID_OBJECT;
        if (path == nullptr || message == nullptr) return VIM_BAD_PARAM;
        vimbridge::NewMessage made(message);
        VimStatus status = made.create(session);
        if (status == VIM_SUCCESS) status = readFile(path, made.get());
        return status == VIM_SUCCESS ? made.keep() : status;
    });
}

}  // extern "C"
