// VIMENUMERATEADDRESSBOOKENTRIES: every skip-th entry of an open book, forwards or
// backwards, filtered by entry type, with the attributes the client asks for. Continuation
// from call to call rests on the client's position record alone.
#include "addressbook/entry_walk.h"
#include "frame/boundary.h"

namespace {

using namespace vimbridge;

VimStatus enumerate(VimAddressBook* book, VimReference* position, int32_t skip, uint16_t descriptorCount,
                    const VimAttributeDescriptor* descriptors, uint16_t* count, uint32_t filter,
                    const void* reserved, uint16_t* more) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (more == nullptr) return VIM_BAD_PARAM;
    *more = 0;
    if (book->entryList == 0 || position == nullptr || descriptors == nullptr || count == nullptr || skip == 0 ||
        reserved != nullptr)
        return VIM_BAD_PARAM;
    EntryWalk walk{*book,           book->entryList, *position, *position, skip, descriptors,
                   descriptorCount, *count,          filter,    *more,     EntryForm::plain};
    return walkEntries(walk);
}

}  // namespace

// The subtree arguments are not read: the whole book is always the current subtree.
extern "C" VIM_EXPORT VimStatus VIMENUMERATEADDRESSBOOKENTRIES(VimAddressBook* book, VimReference,
                                                               const char*, VimReference* position,
                                                               int32_t skip, uint16_t attributeCount,
                                                               const VimAttributeDescriptor* attributes,
                                                               uint16_t* count, uint32_t filter,
                                                               const void* reserved, uint16_t* more) {
    return vimbridge::guarded([&] {
        return enumerate(book, position, skip, attributeCount, attributes, count, filter, reserved, more);
    });
}
