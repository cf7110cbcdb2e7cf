// VIMGETMESSAGEHEADER: header attributes of a received message, one value per descriptor;
// VIMENUMERATEMESSAGEHEADERATTRS is not offered.
#include "compose/message_record.h"
#include "container/mapi_date.h"
#include "frame/boundary.h"
#include "frame/strings.h"
#include "reading/recipient_record.h"

#include <cstring>

namespace {

using vimbridge::storeValue;

// The identity text starts with the date received in its fixed 16 characters.
constexpr size_t identityDateLength = 16;
constexpr uint32_t identityLeastSize = identityDateLength + 1;

size_t textLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

const char* sender(const MapiMessage& message, char* MapiRecipDesc::*field) { return message.lpOriginator->*field; }

// A value the selector needs: its smallest buffer and how to write it.
struct HeaderValue {
    VimStatus status;  // VIM_SUCCESS, or why the selector gives nothing
    uint64_t neededSize;
    void (*write)(char* buffer, uint32_t size, const MapiMessage& message);
};

void writeWholeText(char* buffer, const char* text) { vimbridge::copyString(buffer, text == nullptr ? "" : text); }

void writeDate(char* buffer, uint32_t, const MapiMessage& message) {
    VimDateTime dateTime;
    vimbridge::convertMapiDate(message.lpszDateReceived, &dateTime);
    std::memcpy(buffer, &dateTime, sizeof dateTime);
}
void writeSender(char* buffer, uint32_t, const MapiMessage& message) {
    vimbridge::writeRecipient(buffer, message.lpOriginator);
}
void writeSenderName(char* buffer, uint32_t, const MapiMessage& message) {
    writeWholeText(buffer, sender(message, &MapiRecipDesc::lpszName));
}
void writeOne(char* buffer, uint32_t, const MapiMessage&) { storeValue(buffer, uint16_t{1}); }
void writeZero(char* buffer, uint32_t, const MapiMessage&) { storeValue(buffer, uint16_t{0}); }
void writeSubject(char* buffer, uint32_t, const MapiMessage& message) { writeWholeText(buffer, message.lpszSubject); }
void writeSubjectLength(char* buffer, uint32_t, const MapiMessage& message) {
    storeValue(buffer, static_cast<uint32_t>(textLength(message.lpszSubject)));
}
void writeMessageType(char* buffer, uint32_t, const MapiMessage&) { writeWholeText(buffer, VIM_TYPE_MAIL); }

// The date received in its 16 positions (blanks where the text is absent or shorter, so
// the address always starts at the same place), then as much of the sender's address as
// fits, zero-filled to the end and always terminated.
void writeIdentity(char* buffer, uint32_t size, const MapiMessage& message) {
    const char* date = message.lpszDateReceived;
    size_t dateLength = date == nullptr ? 0 : strnlen(date, identityDateLength);
    std::memcpy(buffer, date == nullptr ? "" : date, dateLength);
    std::memset(buffer + dateLength, ' ', identityDateLength - dateLength);
    const char* address = sender(message, &MapiRecipDesc::lpszAddress);
    vimbridge::copyBounded(buffer + identityDateLength, address == nullptr ? "" : address, size - identityLeastSize);
    buffer[size - 1] = '\0';
}

// Selectors of the interface that have nothing behind them in the mail system.
constexpr uint32_t unsupportedSelectors[] = {20, 21, 27, 40, 57, 60, 74, 78, 82, 84};

HeaderValue headerValue(uint32_t selector, const MapiMessage& message) {
    switch (selector) {
        case VIM_HEADER_DATE: return {VIM_SUCCESS, sizeof(VimDateTime), writeDate};
        case VIM_HEADER_FROM: return {VIM_SUCCESS, sizeof(VimRecipient), writeSender};
        case VIM_HEADER_FROM_NAME:
            return {VIM_SUCCESS, textLength(sender(message, &MapiRecipDesc::lpszName)) + 1, writeSenderName};
        case VIM_HEADER_71: return {VIM_SUCCESS, 2, writeOne};
        case VIM_HEADER_79: return {VIM_SUCCESS, 2, writeZero};
        case VIM_HEADER_SUBJECT: return {VIM_SUCCESS, textLength(message.lpszSubject) + 1, writeSubject};
        case VIM_HEADER_SUBJECT_LENGTH: return {VIM_SUCCESS, 4, writeSubjectLength};
        case VIM_HEADER_MESSAGE_TYPE: return {VIM_SUCCESS, sizeof(VIM_TYPE_MAIL), writeMessageType};
        case VIM_HEADER_MESSAGE_IDENTITY: return {VIM_SUCCESS, identityLeastSize, writeIdentity};
    }
    for (uint32_t unsupported : unsupportedSelectors)
        if (unsupported == selector) return {VIM_NOT_SUPPORTED, 0, nullptr};
    return {VIM_INVALID_SELECTOR, 0, nullptr};
}

VimStatus writeHeaderValue(const VimAttributeDescriptor& descriptor, const MapiMessage& message) {
    if (descriptor.buffer == nullptr) return VIM_BAD_PARAM;
    HeaderValue value = headerValue(descriptor.selector, message);
    if (value.status != VIM_SUCCESS) return value.status;
    if (descriptor.size < value.neededSize) return VIM_BUF_TOO_SMALL;
    value.write(static_cast<char*>(descriptor.buffer), descriptor.size, message);
    return VIM_SUCCESS;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMGETMESSAGEHEADER(VimMessage* message, uint16_t count, VimAttributeDescriptor* attributes) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(message) || message->mapiMessage->lpOriginator == nullptr)
            return VIM_INVALID_OBJECT;
        if (attributes == nullptr) return VIM_BAD_PARAM;
        for (uint16_t index = 0; index < count; ++index) {
            VimStatus status = writeHeaderValue(attributes[index], *message->mapiMessage);
            if (status != VIM_SUCCESS) return status;
        }
        return VIM_SUCCESS;
    });
}

VIM_EXPORT VimStatus VIMENUMERATEMESSAGEHEADERATTRS(VimMessage*, VimReference*, uint16_t*, uint32_t*, uint16_t*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

}  // extern "C"
