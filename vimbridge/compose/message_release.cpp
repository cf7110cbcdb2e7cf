/*
 * Frees a MapiMessage according to who allocated it. Content built by the library is many separate
 * blocks, so each is freed individually, inner blocks before the array or structure that points to
 * them. Content read through Simple MAPI goes back in a single call, after its attachment paths
 * have been used. The two routines are not interchangeable: each matches one allocator.
 */
#include "compose/message_release.h"

#include "kernel.h"

#include <cstdio>

namespace vimbridge {

namespace {

// After an addition that failed halfway, a field here can still be null.
void releaseRecipient(MapiRecipDesc& recipient) {
    KernelFree(recipient.lpszName);
    KernelFree(recipient.lpszAddress);
    KernelFree(recipient.lpEntryID);
}

void releaseFile(MapiFileDesc& file) {
    KernelFree(file.lpszPathName);
    KernelFree(file.lpszFileName);
    KernelFree(file.lpFileType);
}

}  // namespace

void releaseRecipients(MapiMessage& message) {
    // Counting from nRecipCount down to 1 keeps the unsigned index from wrapping below zero: two
    // recipients are visited as entries 1 and 0.
    for (ULONG index = message.nRecipCount; index > 0; --index)
        releaseRecipient(message.lpRecips[index - 1]);
    KernelFree(message.lpRecips);
    // The message outlives a failed addition, so the pointer and count must return to empty
    // together; a later addition or close would otherwise touch freed entries.
    message.lpRecips = nullptr;
    message.nRecipCount = 0;
}

void releaseComposedContent(MapiMessage* message) {
    KernelFree(message->lpszSubject);
    KernelFree(message->lpszNoteText);
    KernelFree(message->lpszMessageType);
    KernelFree(message->lpszDateReceived);
    KernelFree(message->lpszConversationID);
    releaseRecipients(*message);
    if (message->lpOriginator != nullptr) {
        KernelFree(message->lpOriginator->lpszName);
        KernelFree(message->lpOriginator->lpszAddress);
        KernelFree(message->lpOriginator);
    }
    for (ULONG index = message->nFileCount; index > 0; --index)
        releaseFile(message->lpFiles[index - 1]);
    KernelFree(message->lpFiles);
    KernelFree(message);
}

void releaseReadContent(MapiMessage* message) {
    for (ULONG index = 0; message->lpFiles != nullptr && index < message->nFileCount; ++index) {
        const char* path = message->lpFiles[index].lpszPathName;
        if (path != nullptr) std::remove(path);
    }
    MAPIFreeBuffer(message);
}

}  // namespace vimbridge
