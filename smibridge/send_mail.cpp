// SMISENDMAIL: a message built for the duration of the call from the caller's subject,
// text, recipients and files, pointing at the caller's own strings.
#include "send_call.h"

#include "kernel.h"

#include <memory>

namespace {

struct KernelBlockRelease {
    void operator()(void* block) const { KernelFree(block); }
};
template <typename Entry>
using KernelArray = std::unique_ptr<Entry[], KernelBlockRelease>;

// A zero-filled array of count entries; null for a count of 0 and when memory runs out.
template <typename Entry>
KernelArray<Entry> allocateEntries(uint32_t count) {
    if (count == 0) return nullptr;
    return KernelArray<Entry>(static_cast<Entry*>(KernelAlloc(size_t{count} * sizeof(Entry))));
}

void fillRecipients(MapiRecipDesc* out, const SmiRecipient* in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        out[i] = MapiRecipDesc{0, in[i].recipientClass, const_cast<char*>(in[i].name),
                               const_cast<char*>(in[i].address), 0, nullptr};
}

// The attachments are not placed in the note text: the mail system puts them after it.
void fillFiles(MapiFileDesc* out, const SmiFile* in, uint32_t count) {
    constexpr ULONG notPlaced = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = MapiFileDesc{0, 0, notPlaced, const_cast<char*>(in[i].path),
                              const_cast<char*>(in[i].shownName), nullptr};
}

}  // namespace

extern "C" {

SMI_EXPORT SmiStatus SMISENDMAIL(uint32_t parentWindow, uint32_t recipientCount,
                                 const SmiRecipient* recipients, uint32_t fileCount,
                                 const SmiFile* files, const char* subject, const char* noteText,
                                 uint32_t /*reserved1*/, uint32_t flags, uint32_t /*reserved2*/) {
    auto mapiRecipients = allocateEntries<MapiRecipDesc>(recipientCount);
    if (recipientCount != 0 && !mapiRecipients) return SMI_INSUFFICIENT_MEMORY;
    auto mapiFiles = allocateEntries<MapiFileDesc>(fileCount);
    if (fileCount != 0 && !mapiFiles) return SMI_INSUFFICIENT_MEMORY;
    fillRecipients(mapiRecipients.get(), recipients, recipientCount);
    fillFiles(mapiFiles.get(), files, fileCount);

    MapiMessage message{};
    message.lpszSubject = const_cast<char*>(subject);
    message.lpszNoteText = const_cast<char*>(noteText);
    message.nRecipCount = recipientCount;
    message.lpRecips = mapiRecipients.get();
    message.nFileCount = fileCount;
    message.lpFiles = mapiFiles.get();
    FLAGS sendFlags = (flags & SMI_SEND_WITH_DIALOGS) != 0 ? smibridge::dialogSendFlags : 0;
    return smibridge::statusOfSendResult(MAPISendMail(0, parentWindow, &message, sendFlags, 0));
}

}  // extern "C"
