// VIMENUMERATEMESSAGERECIPIENTS: walks the recipients of one class of a message (received
// or composed) from a position, forward or backward, and writes the wanted attributes of
// every skip-th one.
#include "compose/message_record.h"
#include "compose/recipient_class.h"
#include "frame/boundary.h"
#include "frame/strings.h"
#include "reading/recipient_record.h"

#include <cstring>

namespace {

size_t textLength(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

void writeName(unsigned char* element, const MapiRecipDesc& recipient) {
    vimbridge::copyString(reinterpret_cast<char*>(element), recipient.lpszName);
}
void writeRecord(unsigned char* element, const MapiRecipDesc& recipient) {
    vimbridge::writeRecipient(element, &recipient);
}

struct AttributeRule {
    uint32_t selector;
    bool elementIsRecord;  // elements lie a VimRecipient apart, whatever the size given
    void (*write)(unsigned char* element, const MapiRecipDesc& recipient);
};

constexpr AttributeRule attributeRules[] = {
    {VIM_RECIPIENT_ATTR_NAME, false, writeName},
    {VIM_RECIPIENT_ATTR_RECIPIENT, true, writeRecord},
};

const AttributeRule* attributeRule(uint32_t selector) {
    for (const AttributeRule& rule : attributeRules)
        if (rule.selector == selector) return &rule;
    return nullptr;
}

uint64_t neededSize(const AttributeRule& rule, const MapiRecipDesc& recipient) {
    return rule.elementIsRecord ? sizeof(VimRecipient) : textLength(recipient.lpszName) + 1;
}

struct Request {
    const MapiMessage& message;
    ULONG mapiClass;
    VimReference& position;
    int32_t skip;
    uint16_t attributeCount;
    const VimAttributeDescriptor* attributes;
    uint16_t* count;
    uint16_t* more;
};

// Element delivered of each descriptor's buffer receives the recipient's value. An unknown
// selector sets the count to the recipients delivered before it.
VimStatus deliver(const Request& request, const MapiRecipDesc& recipient, uint16_t delivered) {
    for (uint16_t index = 0; index < request.attributeCount; ++index) {
        const VimAttributeDescriptor& descriptor = request.attributes[index];
        if (descriptor.buffer == nullptr) return VIM_BAD_PARAM;
        const AttributeRule* rule = attributeRule(descriptor.selector);
        if (rule == nullptr) {
            *request.count = delivered;
            return VIM_INVALID_SELECTOR;
        }
        if (descriptor.size < neededSize(*rule, recipient)) return VIM_BUF_TOO_SMALL;
        size_t stride = rule->elementIsRecord ? sizeof(VimRecipient) : descriptor.size;
        rule->write(static_cast<unsigned char*>(descriptor.buffer) + size_t{delivered} * stride, recipient);
    }
    return VIM_SUCCESS;
}

// Recipients of other classes are stepped over without counting against the skip; the
// position indexes the whole list, so that a later call goes on where this one stopped.
VimStatus walk(const Request& request) {
    VimReference& position = request.position;
    const uint32_t stride = request.skip > 0 ? static_cast<uint32_t>(request.skip) : 0u - static_cast<uint32_t>(request.skip);
    uint32_t countdown = stride;
    uint16_t delivered = 0;
    while (delivered < *request.count) {
        if (position.index >= request.message.nRecipCount) {
            *request.count = delivered;
            *request.more = 0;
            return VIM_SUCCESS;
        }
        const MapiRecipDesc& recipient = request.message.lpRecips[position.index];
        if (recipient.ulRecipClass == request.mapiClass && --countdown == 0) {
            countdown = stride;
            VimStatus status = deliver(request, recipient, delivered);
            if (status != VIM_SUCCESS) return status;
            ++delivered;
        }
        // Unsigned: a step down from 0 gives the largest index, which ends the walk.
        position.index = request.skip > 0 ? position.index + 1 : position.index - 1;
    }
    *request.more = 1;
    return VIM_SUCCESS;
}

bool isStart(const VimReference& position) { return position.kind == 0 && position.index == 0; }

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMENUMERATEMESSAGERECIPIENTS(VimMessage* message, uint32_t recipientClass,
                                                   VimReference* position, int32_t skip, uint16_t attributeCount,
                                                   const VimAttributeDescriptor* attributes, uint16_t* count,
                                                   uint16_t* more) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(message)) return VIM_INVALID_OBJECT;
        if (position == nullptr || count == nullptr || more == nullptr || attributes == nullptr) return VIM_BAD_PARAM;
        std::optional<ULONG> mapiClass = vimbridge::mapiClassOf(recipientClass);
        if (!mapiClass) return VIM_INVALID_SELECTOR;
        if (skip == 0 || (isStart(*position) && skip != 1)) return VIM_BAD_PARAM;
        return walk(Request{*message->mapiMessage, *mapiClass, *position, skip, attributeCount, attributes, count,
                            more});
    });
}

}  // extern "C"
