// VIMADDGROUPMEMBER and VIMREMOVEGROUPMEMBER: link an entry of the book into a group, or
// take the link away. The group is resolved first and the member, by its name, second;
// each resolution is the call's own copy, so the member's search moving the book's list
// leaves the group's record intact.
#include "addressbook/entry_reference.h"
#include "frame/boundary.h"
#include "mailmgr.h"

#include <cstring>
#include <string>

namespace {

using namespace vimbridge;

enum class Change { add, remove };

// The name a VimName carries: its value up to the terminator or the end of the field.
std::string memberName(const VimName& member) {
    return std::string(member.value, strnlen(member.value, sizeof member.value));
}

VimStatus changeMember(VimAddressBook* book, VimReference group, const char* groupName, const VimName* member,
                       Change change) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (member == nullptr) return VIM_BAD_PARAM;
    IdentifierCopy groupId;
    if (VimStatus status = resolveReference(*book, group, groupName, groupId)) return status;
    IdentifierCopy memberId;
    const std::string name = memberName(*member);
    if (VimStatus status = resolveReference(*book, VimReference{referenceByName, 0}, name.c_str(), memberId))
        return status;
    const void* links[] = {memberId.data()};
    uint32_t none = 0;
    uint32_t one = 1;
    NSSTATUS result = change == Change::add
                          ? NSUPDATEENTRYLINKS(book->nameServiceSession, groupId.data(), &none, nullptr, &one, links)
                          : NSUPDATEENTRYLINKS(book->nameServiceSession, groupId.data(), &one, links, &none, nullptr);
    return result == NS_SUCCESS ? VIM_SUCCESS : VIM_FAILURE;
}

}  // namespace

extern "C" VIM_EXPORT VimStatus VIMADDGROUPMEMBER(VimAddressBook* book, VimReference group, const char* groupName,
                                                  const VimName* member) {
    return vimbridge::guarded([&] { return changeMember(book, group, groupName, member, Change::add); });
}

extern "C" VIM_EXPORT VimStatus VIMREMOVEGROUPMEMBER(VimAddressBook* book, VimReference group, const char* groupName,
                                                     const VimName* member) {
    return vimbridge::guarded([&] { return changeMember(book, group, groupName, member, Change::remove); });
}
