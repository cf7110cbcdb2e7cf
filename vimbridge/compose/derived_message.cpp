// VIMCREATEDERIVEDMAILMESSAGE: a reply to a message or a forward of it, as a new composed
// message built from the source's sender, recipients, subject and note text.
#include "compose/blocks.h"
#include "compose/letter_case.h"
#include "compose/message_record.h"
#include "compose/new_message.h"
#include "frame/boundary.h"
#include "kernel.h"

#include <cstdio>
#include <cstring>

namespace {

// The longest addition to a subject, "Fwd: [" and "]", and the terminator.
constexpr size_t subjectRoom = 8;
// "From: ", " <", ">" and the line end around the sender's name and address.
constexpr size_t senderLineFrame = 10;
constexpr char replyPrefix[] = "Re:";

const char* orEmpty(const char* text) { return text == nullptr ? "" : text; }

bool needsSender(uint32_t derivation, uint32_t flags) {
    return derivation == VIM_DERIVE_REPLY ||
           (derivation == VIM_DERIVE_FORWARD && (flags & VIM_DERIVE_SENDER_LINE) != 0);
}

bool startsWithReplyPrefix(const char* subject) {
    constexpr size_t length = sizeof replyPrefix - 1;
    if (std::strlen(subject) < length) return false;
    for (size_t index = 0; index < length; ++index)
        if (vimbridge::lowerAsciiLetter(subject[index]) != vimbridge::lowerAsciiLetter(replyPrefix[index]))
            return false;
    return true;
}

char* copyOf(const char* text) {
    const char* kept = orEmpty(text);
    return vimbridge::copyIntoBlock(kept, std::strlen(kept));
}

// Fills entry from person in recipClass: name, address and entry identifier copied in that
// order, each only after the one before. False when memory runs out; what was copied is
// the entry's, released with the message. An identifier without its bytes counts as empty.
bool copyPerson(const MapiRecipDesc& person, ULONG recipClass, MapiRecipDesc& entry) {
    ULONG identifierSize = person.lpEntryID == nullptr ? 0 : person.ulEIDSize;
    entry = MapiRecipDesc{0, recipClass, nullptr, nullptr, identifierSize, nullptr};
    entry.lpszName = copyOf(person.lpszName);
    if (entry.lpszName == nullptr) return false;
    entry.lpszAddress = copyOf(person.lpszAddress);
    if (entry.lpszAddress == nullptr) return false;
    entry.lpEntryID = KernelAlloc(size_t{identifierSize} + 1);
    if (entry.lpEntryID == nullptr) return false;
    if (identifierSize != 0) std::memcpy(entry.lpEntryID, person.lpEntryID, identifierSize);
    return true;
}

// To the sender; with the reply-to-all flag, every source recipient after it as a copy.
VimStatus makeReply(const MapiMessage& source, uint32_t flags, MapiMessage& reply) {
    const char* subject = orEmpty(source.lpszSubject);
    if (startsWithReplyPrefix(subject))
        std::memcpy(reply.lpszSubject, subject, std::strlen(subject) + 1);
    else
        std::snprintf(reply.lpszSubject, std::strlen(subject) + subjectRoom, "%s %s", replyPrefix, subject);
    ULONG others = (flags & VIM_DERIVE_REPLY_TO_ALL) != 0 && source.lpRecips != nullptr ? source.nRecipCount : 0;
    if (others == UINT32_MAX) return VIM_INSUFFICIENT_MEMORY;  // one more would not count
    reply.lpRecips = static_cast<MapiRecipDesc*>(KernelAlloc((size_t{others} + 1) * sizeof(MapiRecipDesc)));
    if (reply.lpRecips == nullptr) return VIM_INSUFFICIENT_MEMORY;
    reply.nRecipCount = others + 1;
    if (!copyPerson(*source.lpOriginator, MAPI_TO, reply.lpRecips[0])) return VIM_INSUFFICIENT_MEMORY;
    for (ULONG index = 0; index < others; ++index)
        if (!copyPerson(source.lpRecips[index], MAPI_CC, reply.lpRecips[index + 1])) return VIM_INSUFFICIENT_MEMORY;
    return VIM_SUCCESS;
}

// The source's note text, after a line naming its sender with the sender-line flag.
VimStatus makeForward(const MapiMessage& source, uint32_t flags, MapiMessage& forward) {
    const char* subject = orEmpty(source.lpszSubject);
    std::snprintf(forward.lpszSubject, std::strlen(subject) + subjectRoom, "Fwd: [%s]", subject);
    const char* text = orEmpty(source.lpszNoteText);
    size_t textLength = std::strlen(text);
    bool senderLine = (flags & VIM_DERIVE_SENDER_LINE) != 0;
    const char* name = senderLine ? orEmpty(source.lpOriginator->lpszName) : "";
    const char* address = senderLine ? orEmpty(source.lpOriginator->lpszAddress) : "";
    size_t lineLength = senderLine ? std::strlen(name) + std::strlen(address) + senderLineFrame : 0;
    forward.lpszNoteText = static_cast<char*>(KernelAlloc(textLength + 1 + lineLength));
    if (forward.lpszNoteText == nullptr) return VIM_INSUFFICIENT_MEMORY;
    if (senderLine) std::snprintf(forward.lpszNoteText, lineLength + 1, "From: %s <%s>\n", name, address);
    std::memcpy(forward.lpszNoteText + lineLength, text, textLength + 1);
    return VIM_SUCCESS;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMCREATEDERIVEDMAILMESSAGE(VimMessage* source, uint32_t derivation, uint32_t flags,
                                                 VimMessage** derived) {
    return vimbridge::guarded([&] {
        if (vimbridge::isHollow(source)) return VIM_INVALID_OBJECT;
        const MapiMessage& content = *source->mapiMessage;
        // Never read through a missing sender: nothing is made without one.
        if (content.lpOriginator == nullptr && needsSender(derivation, flags)) return VIM_INVALID_OBJECT;
        vimbridge::NewMessage made(derived);
        VimStatus status = made.create(source->session);
        if (status != VIM_SUCCESS) return status;
        MapiMessage& target = *made.get().mapiMessage;
        target.lpszSubject = static_cast<char*>(KernelAlloc(std::strlen(orEmpty(content.lpszSubject)) + subjectRoom));
        if (target.lpszSubject == nullptr) return VIM_INSUFFICIENT_MEMORY;
        if (derivation == VIM_DERIVE_REPLY) status = makeReply(content, flags, target);
        else if (derivation == VIM_DERIVE_FORWARD) status = makeForward(content, flags, target);
        else status = VIM_INVALID_SELECTOR;
        return status == VIM_SUCCESS ? made.keep() : status;
    });
}

}  // extern "C"
