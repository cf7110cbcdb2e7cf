#include "container/message_ids.h"

#include "kernel.h"

#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

namespace vimbridge {

// Where each identifier's slot is: open addressing over slot numbers (slot + 1, zero for a
// free place), at most half full, so that the index holds no copy of an identifier and
// costs a few bytes a message beside the table.
class MessageIdIndex {
public:
    std::vector<uint32_t> places;  // a power of two of them
};

namespace {

constexpr size_t firstPlaces = 64;

size_t hashOf(const char* identifier) {
    return std::hash<std::string_view>{}(std::string_view(identifier, messageIdSize));
}

// The place holding identifier's slot, else the free place where it goes.
size_t placeOf(const VimContainer* container, const MessageIdIndex& index, const char* identifier) {
    const size_t mask = index.places.size() - 1;
    for (size_t place = hashOf(identifier) & mask;; place = (place + 1) & mask) {
        uint32_t held = index.places[place];
        if (held == 0 || std::memcmp(messageIdAt(container, held - 1), identifier, messageIdSize) == 0) return place;
    }
}

void spreadPlaces(const VimContainer* container, MessageIdIndex& index, size_t count) {
    index.places.assign(count, 0);
    for (uint32_t slot = 0; slot < container->knownCount; ++slot)
        index.places[placeOf(container, index, messageIdAt(container, slot))] = slot + 1;
}

MessageIdIndex& indexOf(VimContainer* container) {
    if (container->idIndex == nullptr) container->idIndex = new MessageIdIndex;
    MessageIdIndex& index = *container->idIndex;
    if (index.places.empty()) index.places.assign(firstPlaces, 0);
    return index;
}

bool growTable(VimContainer* container) {
    void* grown = KernelRealloc(container->messageIds, (size_t{container->knownCount} + 1) * messageIdSize);
    if (grown == nullptr) return false;
    container->messageIds = static_cast<char*>(grown);
    return true;
}

}  // namespace

VimStatus addMessageId(VimContainer* container, const char* identifier, VimReference* reference) {
    MessageIdIndex& index = indexOf(container);
    size_t place = placeOf(container, index, identifier);
    if (index.places[place] == 0) {
        if (!growTable(container)) return VIM_INSUFFICIENT_MEMORY;
        std::memcpy(container->messageIds + size_t{container->knownCount} * messageIdSize, identifier,
                    messageIdSize);
        index.places[place] = ++container->knownCount;
        if (size_t{container->knownCount} * 2 > index.places.size())
            spreadPlaces(container, index, index.places.size() * 2);
        place = placeOf(container, index, identifier);
    }
    *reference = VimReference{messageReferenceKind, index.places[place] - 1};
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
