#include "container/message_ids.h"

#include "kernel.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vimbridge {

// Where each identifier's slot is: open addressing over places that hold a slot number
// (slot + 1, zero for a free place) beside 32 bits of the identifier's hash, at most half
// full. A probe compares identifiers only where the hashes agree, and growing moves the
// places without reading the table again; the index holds no copy of an identifier and
// costs a few bytes a message beside the table. It is made only once an identifier comes
// out of order: while each one added sorts after the last (a first walk), none can be
// there already.
class MessageIdIndex {
public:
    struct Place {
        uint32_t slotAfter;
        uint32_t hash;
    };
    std::vector<Place> places;  // a power of two of them
};

namespace {

using Place = MessageIdIndex::Place;

constexpr size_t firstPlaces = 64;

uint32_t hashOf(const char* identifier) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(std::string_view(identifier, messageIdSize)));
}

// The first free place on hash's probe path.
size_t freePlace(const std::vector<Place>& places, uint32_t hash) {
    const size_t mask = places.size() - 1;
    size_t place = hash & mask;
    while (places[place].slotAfter != 0) place = (place + 1) & mask;
    return place;
}

// The place holding identifier's slot, else the free place where it goes.
size_t placeOf(const VimContainer* container, const MessageIdIndex& index, const char* identifier, uint32_t hash) {
    const size_t mask = index.places.size() - 1;
    for (size_t place = hash & mask;; place = (place + 1) & mask) {
        const Place& held = index.places[place];
        if (held.slotAfter == 0) return place;
        if (held.hash != hash) continue;
        if (std::memcmp(messageIdAt(container, held.slotAfter - 1), identifier, messageIdSize) == 0) return place;
    }
}

void spreadPlaces(MessageIdIndex& index, size_t count) {
    std::vector<Place> spread(count, Place{0, 0});
    for (const Place& held : index.places)
        if (held.slotAfter != 0) spread[freePlace(spread, held.hash)] = held;
    index.places.swap(spread);
}

// The index over every slot of the table, made when first needed.
MessageIdIndex& indexOf(VimContainer* container) {
    if (container->idIndex != nullptr) return *container->idIndex;
    auto index = std::make_unique<MessageIdIndex>();
    size_t count = firstPlaces;
    while (count < size_t{container->knownCount} * 2 + 2) count *= 2;
    index->places.assign(count, Place{0, 0});
    for (uint32_t slot = 0; slot < container->knownCount; ++slot) {
        uint32_t hash = hashOf(messageIdAt(container, slot));
        index->places[freePlace(index->places, hash)] = Place{slot + 1, hash};
    }
    container->idIndex = index.release();
    return *container->idIndex;
}

bool sortsAfterLast(const VimContainer* container, const char* identifier) {
    return container->knownCount == 0 ||
           std::memcmp(identifier, messageIdAt(container, container->knownCount - 1), messageIdSize) > 0;
}

bool growTable(VimContainer* container) {
    void* grown = KernelRealloc(container->messageIds, (size_t{container->knownCount} + 1) * messageIdSize);
    if (grown == nullptr) return false;
    container->messageIds = static_cast<char*>(grown);
    return true;
}

// Appends identifier's slot; false, with table and count as they were, when it cannot grow.
bool appendSlot(VimContainer* container, const char* identifier, VimReference* reference) {
    if (!growTable(container)) return false;
    const uint32_t slot = container->knownCount;
    std::memcpy(container->messageIds + size_t{slot} * messageIdSize, identifier, messageIdSize);
    ++container->knownCount;
    *reference = VimReference{messageReferenceKind, slot};
    return true;
}

}  // namespace

VimStatus addMessageId(VimContainer* container, const char* identifier, VimReference* reference) {
    if (container->idIndex == nullptr && sortsAfterLast(container, identifier))
        return appendSlot(container, identifier, reference) ? VIM_SUCCESS : VIM_INSUFFICIENT_MEMORY;
    MessageIdIndex& index = indexOf(container);
    const uint32_t hash = hashOf(identifier);
    Place& place = index.places[placeOf(container, index, identifier, hash)];
    if (place.slotAfter != 0) {
        *reference = VimReference{messageReferenceKind, place.slotAfter - 1};
        return VIM_SUCCESS;
    }
    if (!appendSlot(container, identifier, reference)) return VIM_INSUFFICIENT_MEMORY;
    place = Place{container->knownCount, hash};
    if (size_t{container->knownCount} * 2 > index.places.size()) spreadPlaces(index, index.places.size() * 2);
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
