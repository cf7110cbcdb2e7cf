// VIMSETMESSAGERECIPIENT: appends a To, Cc or Bcc recipient to a composed message.
#include "compose/blocks.h"
#include "compose/message_record.h"
#include "compose/message_release.h"
#include "compose/recipient_class.h"
#include "frame/boundary.h"

#include <cstring>
#include <optional>

namespace {

// A value of the client's record, read up to its terminator within the field.
size_t valueLength(const char (&value)[1024]) { return strnlen(value, sizeof value); }

// An empty value is stored as null. False when memory runs out.
bool copyValue(const char (&value)[1024], char*& block) {
    size_t length = valueLength(value);
    if (length == 0) return true;
    block = vimbridge::copyIntoBlock(value, length);
    return block != nullptr;
}

VimStatus appendRecipient(MapiMessage& message, ULONG mapiClass, const VimRecipient& recipient) {
    // A failed addition empties the whole list: the client adds its recipients again.
    if (!vimbridge::growByOneEntry(message.lpRecips, message.nRecipCount)) {
        vimbridge::releaseRecipients(message);
        return VIM_INSUFFICIENT_MEMORY;
    }
    MapiRecipDesc& entry = message.lpRecips[message.nRecipCount++];
    entry = MapiRecipDesc{0, mapiClass, nullptr, nullptr, 0, nullptr};
    if (!copyValue(recipient.name.value, entry.lpszName) ||
        !copyValue(recipient.address.value, entry.lpszAddress)) {
        vimbridge::releaseRecipients(message);
        return VIM_INSUFFICIENT_MEMORY;
    }
    // An entry with neither stays in the list and goes to the mail system as it is.
    if (entry.lpszName == nullptr && entry.lpszAddress == nullptr) return VIM_NAME_NOT_FOUND;
    return VIM_SUCCESS;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMSETMESSAGERECIPIENT(VimMessage* message, uint32_t recipientClass,
                                            const VimRecipient* recipient) {
    return vimbridge::guarded([&] {
        if (!vimbridge::isComposed(message)) return VIM_INVALID_OBJECT;
        if (recipient == nullptr) return VIM_BAD_PARAM;
        std::optional<ULONG> mapiClass = vimbridge::mapiClassOf(recipientClass);
        if (!mapiClass) return VIM_INVALID_SELECTOR;
        return appendRecipient(*message->mapiMessage, *mapiClass, *recipient);
    });
}

}  // extern "C"
