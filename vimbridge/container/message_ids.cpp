#include "container/message_ids.h"

#include "kernel.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace vimbridge {

// Keys are whole 64-byte identifiers, as the table compares them.
class MessageIdIndex {
public:
    std::unordered_map<std::string, uint32_t> slots;
};

namespace {

MessageIdIndex& indexOf(VimContainer* container) {
    if (container->idIndex == nullptr) container->idIndex = new MessageIdIndex;
    return *container->idIndex;
}

bool growTable(VimContainer* container) {
    void* grown = container->knownCount == 0
                      ? KernelAlloc(messageIdSize)
                      : KernelRealloc(container->messageIds, (size_t{container->knownCount} + 1) * messageIdSize);
    if (grown == nullptr) return false;
    container->messageIds = static_cast<char*>(grown);
    return true;
}

}  // namespace

VimStatus addMessageId(VimContainer* container, const char* identifier, VimReference* reference) {
    auto& slots = indexOf(container).slots;
    auto [entry, added] = slots.try_emplace(std::string(identifier, messageIdSize), container->knownCount);
    if (added && !growTable(container)) {
        slots.erase(entry);
        return VIM_INSUFFICIENT_MEMORY;
    }
    if (added) {
        std::memcpy(container->messageIds + size_t{container->knownCount} * messageIdSize, identifier,
                    messageIdSize);
        ++container->knownCount;
    }
    *reference = VimReference{messageReferenceKind, entry->second};
    return VIM_SUCCESS;
}

void releaseMessageIds(VimContainer* container) {
    delete container->idIndex;
    container->idIndex = nullptr;
    KernelFree(container->messageIds);
    container->messageIds = nullptr;
    container->knownCount = 0;
}

}  // namespace vimbridge
