// VIMENUMERATEGROUPMEMBERS: every skip-th member of a group, users and groups alike, each
// named by a VimName that the group calls accept back. The member list is opened for the
// call and closed before it returns; continuation rests on the client's position record.
#include "addressbook/entry_reference.h"
#include "addressbook/entry_walk.h"
#include "addressbook/name_service_list.h"
#include "frame/boundary.h"

namespace {

using namespace vimbridge;

VimStatus enumerateMembers(VimAddressBook* book, VimReference group, const char* groupName, VimReference* position,
                           int32_t skip, uint16_t descriptorCount, const VimAttributeDescriptor* descriptors,
                           uint16_t* count, uint16_t* more) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (position == nullptr || descriptors == nullptr || count == nullptr || more == nullptr || skip == 0)
        return VIM_BAD_PARAM;
    *more = 0;
    IdentifierCopy groupId;
    if (VimStatus status = resolveReference(*book, group, groupName, groupId)) return status;
    OpenedList members;
    uint32_t unused = 0;
    if (!members.opened(NSOPENDL(book->nameServiceSession, 0, 0, groupId.data(), 0, &unused, members.receiver())))
        return VIM_FAILURE;
    EntryWalk walk{*book,           members.handle(), *position,        *position, skip, descriptors,
                   descriptorCount, *count,           VIM_AB_ENTRY_ALL, *more,     EntryForm::groupMember};
    return walkEntries(walk);
}

}  // namespace

extern "C" VIM_EXPORT VimStatus VIMENUMERATEGROUPMEMBERS(VimAddressBook* book, VimReference group,
                                                         const char* groupName, VimReference* position, int32_t skip,
                                                         uint16_t attributeCount,
                                                         const VimAttributeDescriptor* attributes, uint16_t* count,
                                                         uint16_t* more) {
    return vimbridge::guarded([&] {
        return enumerateMembers(book, group, groupName, position, skip, attributeCount, attributes, count, more);
    });
}
