// VIMENUMERATEMESSAGES: walks the inbox from a position and writes the wanted attributes of
// each reported message into the client's arrays; VIMENUMERATEMSGATTRVALUES is not offered.
#include "container/container_record.h"
#include "container/mapi_date.h"
#include "container/message_lookup.h"
#include "container/mapi_message_hold.h"
#include "frame/boundary.h"
#include "frame/strings.h"
#include "reading/recipient_record.h"

#include <cstring>

namespace {

using vimbridge::storeValue;

// Envelope only, and peeking, so that the read state stays as it was.
constexpr FLAGS envelopeReadFlags = MAPI_ENVELOPE_ONLY | MAPI_PEEK;

// Pairs the envelope just read with a copy of the position it was found at. The message is only
// borrowed and must outlive the writers' call.
struct ReportedMessage {
    const MapiMessage& message;
    VimReference reference;
};

// A text cut to size - 1 characters, zero-filled to the last byte of the element; an
// absent text is a lone zero byte.
void writeCutText(unsigned char* element, uint32_t size, const char* text) {
    if (text == nullptr) {
        element[0] = '\0';
        return;
    }
    // Size must be at least 1, or size - 1 would wrap; the rules of the text attributes demand it.
    // With a size of 8, "Quarterly" becomes "Quarter" and a zero byte.
    vimbridge::copyBounded(reinterpret_cast<char*>(element), text, size - 1);
    element[size - 1] = '\0';
}

// A message without an originator counts as having an absent name, which writeCutText turns into
// an empty text.
const char* senderName(const MapiMessage& message) {
    return message.lpOriginator == nullptr ? nullptr : message.lpOriginator->lpszName;
}

// The value is built in a local and copied bytewise, because the client's array need not be
// aligned for a VimDateTime.
void writeDate(unsigned char* element, uint32_t, const ReportedMessage& reported) {
    VimDateTime dateTime;
    vimbridge::convertMapiDate(reported.message.lpszDateReceived, &dateTime);
    std::memcpy(element, &dateTime, sizeof dateTime);
}
void writeZero(unsigned char* element, uint32_t, const ReportedMessage&) { storeValue(element, uint16_t{0}); }
void writeOne(unsigned char* element, uint32_t, const ReportedMessage&) { storeValue(element, uint16_t{1}); }
void writeSender(unsigned char* element, uint32_t, const ReportedMessage& reported) {
    vimbridge::writeRecipient(element, reported.message.lpOriginator);
}
void writeSenderName(unsigned char* element, uint32_t size, const ReportedMessage& reported) {
    writeCutText(element, size, senderName(reported.message));
}
void writeReference(unsigned char* element, uint32_t, const ReportedMessage& reported) {
    std::memcpy(element, &reported.reference, sizeof reported.reference);
}
void writeSubject(unsigned char* element, uint32_t size, const ReportedMessage& reported) {
    writeCutText(element, size, reported.message.lpszSubject);
}
// The type is the same for each reported message; the envelope is not consulted.
void writeMessageType(unsigned char* element, uint32_t size, const ReportedMessage&) {
    writeCutText(element, size, VIM_TYPE_MAIL);
}
void writeUnread(unsigned char* element, uint32_t, const ReportedMessage& reported) {
    storeValue(element, uint16_t{(reported.message.flFlags & MAPI_UNREAD) != 0 ? uint16_t{1} : uint16_t{0}});
}

// Ties a selector to its writer and to the layout of the client's array. A writer does not check
// its element's room itself: neededSize is the only guard, and a rule with 0 there relies on the
// client's array having room for the fixed stride.
struct AttributeRule {
    uint32_t selector;
    uint32_t neededSize;     // smallest element size accepted; 0: the size is not consulted
    uint32_t elementStride;  // bytes between elements; 0: the element size given
    void (*write)(unsigned char* element, uint32_t size, const ReportedMessage& reported);
};

// A fixed stride overrides the descriptor's size: unread flags lie 2 bytes apart whatever size is
// given. Subjects follow the size: with 64, element 3 starts at byte 192.
constexpr AttributeRule attributeRules[] = {
    {VIM_HEADER_DATE, 0, sizeof(VimDateTime), writeDate},
    {VIM_HEADER_25, 0, 2, writeZero},
    {VIM_HEADER_FROM, sizeof(VimRecipient), 0, writeSender},
    {VIM_HEADER_FROM_NAME, 1, 0, writeSenderName},
    {VIM_HEADER_71, 0, 2, writeOne},
    {VIM_HEADER_MESSAGE_REFERENCE, sizeof(VimReference), sizeof(VimReference), writeReference},
    {VIM_HEADER_SUBJECT, 1, 0, writeSubject},
    {VIM_HEADER_MESSAGE_TYPE, 1, 0, writeMessageType},
    {VIM_HEADER_UNREAD, 0, 2, writeUnread},
};

const AttributeRule* attributeRule(uint32_t selector) {
    for (const AttributeRule& rule : attributeRules)
        if (rule.selector == selector) return &rule;
    return nullptr;
}

// Element number reported of each descriptor's array receives the message's value.
VimStatus writeAttributes(const VimAttributeDescriptor* attributes, uint16_t attributeCount,
                          uint16_t reported, const ReportedMessage& message) {
    // Descriptors are checked while values are written, so those before a bad one have already
    // received this message's value. Nothing is checked before a message is reported: an empty
    // inbox succeeds even with an unknown selector.
    for (uint16_t index = 0; index < attributeCount; ++index) {
        const VimAttributeDescriptor& descriptor = attributes[index];
        if (descriptor.buffer == nullptr) return VIM_BAD_PARAM;
        const AttributeRule* rule = attributeRule(descriptor.selector);
        if (rule != nullptr && descriptor.size < rule->neededSize) return VIM_BUF_TOO_SMALL;
        if (rule == nullptr) return VIM_INVALID_SELECTOR;
        size_t stride = rule->elementStride != 0 ? rule->elementStride : descriptor.size;
        rule->write(static_cast<unsigned char*>(descriptor.buffer) + size_t{reported} * stride, descriptor.size,
                    message);
    }
    return VIM_SUCCESS;
}

// Filters are checked and accepted, but none of them changes what is reported.
VimStatus filterStatus(uint32_t selector) {
    // The two lists separate filters that are known but not offered from unknown ones: 15 gives
    // VIM_NOT_SUPPORTED, a number in neither list VIM_INVALID_SELECTOR.
    constexpr uint32_t accepted[] = {VIM_FILTER_NONE, 98, 100};
    constexpr uint32_t refused[] = {15, 19, 20, 21, 23, 27, 34, 40, 42, 60, 71, 74, 78, 79, 82, 83, 84, 91};
    for (uint32_t value : accepted)
        if (value == selector) return VIM_SUCCESS;
    for (uint32_t value : refused)
        if (value == selector) return VIM_NOT_SUPPORTED;
    return VIM_INVALID_SELECTOR;
}

// With kind and index both zero, the client stands on no message yet.
bool isStartPosition(const VimReference& position) { return position.kind == 0 && position.index == 0; }

// The client's arguments in one piece. Position, count and more point into the client's memory:
// count is the room in elements on entry and the number reported on a successful return.
struct Request {
    VimContainer* container;
    VimReference* position;
    int32_t skip;
    uint16_t attributeCount;
    const VimAttributeDescriptor* attributes;
    uint16_t* count;
    bool unreadOnly;
    uint16_t* more;
};

// The order of the tests decides which status a call with several bad arguments gets. Descriptors
// are not examined here but in writeAttributes.
VimStatus validate(const Request& request, uint32_t filterSelector, const void* filterValue) {
    if (request.position == nullptr || request.attributes == nullptr || request.count == nullptr ||
        request.more == nullptr)
        return VIM_BAD_PARAM;
    if (filterValue == nullptr && filterSelector != VIM_FILTER_NONE) return VIM_BAD_PARAM;
    if (request.container == nullptr) return VIM_INVALID_OBJECT;
    // Refusing zero and backward steps also lets enumerate make skip unsigned without changing its
    // value.
    if (request.skip < 1) return VIM_NOT_SUPPORTED;
    // At the start there is no current message to count a longer step from.
    if (isStartPosition(*request.position) && request.skip != 1) return VIM_BAD_PARAM;
    return filterStatus(filterSelector);
}

// Advances the client's position in place, one message at a time, until the inbox ends or the
// arrays are full. On a failure count and more keep their old values, while the position may
// already have moved and some elements may be written.
VimStatus enumerate(const Request& request) {
    VimReference& position = *request.position;
    const uint16_t requested = *request.count;
    // The whole 32-bit skip: a stride cut to 16 bits would report the wrong messages.
    const auto stride = static_cast<uint32_t>(request.skip);
    uint32_t countdown = stride;
    uint16_t reported = 0;
    char identifier[vimbridge::messageIdBufferSize];
    for (;;) {
        // A position on a message names one already dealt with, so it is stepped past first. The
        // start position is not advanced, or the first message would be missed.
        if (position.kind == vimbridge::messageReferenceKind) ++position.index;
        VimStatus status = vimbridge::lookupMessage(request.container, &position, identifier);
        if (status != VIM_SUCCESS) return status;
        // An empty identifier marks the end of the inbox, not an error.
        if (identifier[0] == '\0') {
            *request.count = reported;
            *request.more = 0;
            return VIM_SUCCESS;
        }
        // Tested only after a lookup has succeeded, so more is set when a further message exists.
        // That message is not read, so it may still be one that the unread filter or the skip
        // passes over. Count already equals the number reported and needs no store.
        if (reported == requested) {
            // The look-ahead found one more: stand on the last one reported.
            --position.index;
            *request.more = 1;
            return VIM_SUCCESS;
        }
        MapiMessage* read = nullptr;
        ULONG result = MAPIReadMail(request.container->mapiSession, 0, identifier, envelopeReadFlags, 0, &read);
        // Takes the result over before it is examined, so that each way out of this pass, continue
        // included, goes through the hold.
        vimbridge::MapiMessageHold message(read);
        // Removed by another tool since its identifier was found: passed over like a
        // message the filter leaves out, and the walk goes on from here.
        if (result == MAPI_E_INVALID_MESSAGE) continue;
        if (result != SUCCESS_SUCCESS || message == nullptr) return VIM_FAILURE;
        // Tested before the countdown, so that with this flag the skip counts unread messages
        // only.
        if (request.unreadOnly && (message->flFlags & MAPI_UNREAD) == 0) continue;
        // With a skip of 3 and a position at index 5, indexes 6 and 7 are passed over, 8 is
        // reported, then 11.
        if (--countdown != 0) continue;
        countdown = stride;
        status = writeAttributes(request.attributes, request.attributeCount, reported,
                                 ReportedMessage{*message, position});
        if (status != VIM_SUCCESS) return status;
        ++reported;
    }
}

}  // namespace

extern "C" {

// Called again with the position it left, the walk resumes after the last message reported as long
// as more came back as 1.
VIM_EXPORT VimStatus VIMENUMERATEMESSAGES(VimContainer* container, VimReference* position, int32_t skip,
                                          uint16_t attributeCount, VimAttributeDescriptor* attributes,
                                          uint16_t* count, uint32_t filterSelector, void* filterValue,
                                          uint32_t flags, uint16_t* more) {
    return vimbridge::guarded([&] {
        Request request{container, position, skip, attributeCount, attributes, count,
                        (flags & VIM_ENUMERATE_UNREAD_ONLY) != 0, more};
        VimStatus status = validate(request, filterSelector, filterValue);
        if (status != VIM_SUCCESS) return status;
        return enumerate(request);
    });
}

// Refuses without looking at its arguments, so nothing of the client's is written.
VIM_EXPORT VimStatus VIMENUMERATEMSGATTRVALUES(VimContainer*, uint32_t, VimReference*, uint16_t*, void*,
                                               uint16_t*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

}  // extern "C"
