/*
 * Answers a message reference either from the container's identifier table or by moving the inbox
 * walk on one step. An index below knownCount costs only a copy. An index equal to it asks the
 * mail system for the message after the last known one, and addMessageId then records the result
 * and sets the reference. A single call thus adds at most one slot.
 */
#include "container/message_lookup.h"

#include "container/message_ids.h"
#include "simplemapi.h"

#include <cstring>

namespace vimbridge {

namespace {

bool isStartPosition(const VimReference& reference) { return reference.kind == 0 && reference.index == 0; }

void copySlot(const VimContainer* container, uint32_t slot, char* identifier) {
    std::memcpy(identifier, messageIdAt(container, slot), messageIdSize);
    identifier[messageIdSize] = '\0';
}

// The mail system writes the text and its terminator; whatever the seed left after them
// is cleared, so that the same identifier always makes the same 64 bytes.
void clearAfterTerminator(char* identifier) {
    size_t length = strnlen(identifier, messageIdSize);
    std::memset(identifier + length, 0, messageIdBufferSize - length);
}

VimStatus findNextMessage(VimContainer* container, VimReference* reference, char* identifier) {
    std::memset(identifier, 0, messageIdBufferSize);
    // lookupMessage lets only an index equal to knownCount get here, so index - 1 is the last
    // known slot. At index 0 the seed stays empty and the search starts at the first message.
    if (reference->index > 0) copySlot(container, reference->index - 1, identifier);
    ULONG result = MAPIFindNext(container->mapiSession, 0, nullptr, identifier, 0, 0, identifier);
    if (result == SUCCESS_SUCCESS) {
        // Must come before addMessageId, which hashes and compares all messageIdSize bytes.
        clearAfterTerminator(identifier);
        VimStatus status = addMessageId(container, identifier, reference);
        if (status != VIM_SUCCESS) identifier[0] = '\0';
        return status;
    }
    identifier[0] = '\0';
    // The reference stays one past the last known message, so a later call searches again.
    if (result == MAPI_E_NO_MESSAGES) return VIM_SUCCESS;
    return result == MAPI_E_INSUFFICIENT_MEMORY ? VIM_INSUFFICIENT_MEMORY : VIM_FAILURE;
}

}  // namespace

VimStatus lookupMessage(VimContainer* container, VimReference* reference, char* identifier) {
    if (reference == nullptr) return VIM_BAD_PARAM;
    if (isStartPosition(*reference)) {
        identifier[0] = '\0';
        *reference = VimReference{messageReferenceKind, container->knownCount};
    }
    if (reference->kind != messageReferenceKind) return VIM_INVALID_OBJECT;
    // With 3 messages known, 0 to 2 are copied, 3 walks and 4 is refused.
    if (reference->index > container->knownCount) return VIM_INVALID_OBJECT;
    if (reference->index < container->knownCount) {
        copySlot(container, reference->index, identifier);
        return VIM_SUCCESS;
    }
    return findNextMessage(container, reference, identifier);
}

}  // namespace vimbridge
