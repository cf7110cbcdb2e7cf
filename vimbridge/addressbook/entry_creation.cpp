// VIMCREATEADDRESSBOOKENTRY: a new user, made from the name service's user template, or a
// new empty group, in the book's container. Nothing is kept of a creation that fails.
#include "addressbook/attribute_writer.h"
#include "addressbook/entry_reference.h"
#include "addressbook/list_entry.h"
#include "addressbook/name_service_list.h"
#include "addressbook/opened_entry.h"
#include "frame/boundary.h"

#include <cstring>

namespace {

using namespace vimbridge;

constexpr uint32_t forWriting = 0;

// The name the new entry is to have: the buffer of the last descriptor of selector 53.
VimStatus nameOf(const VimAttributeDescriptor* descriptors, uint16_t descriptorCount, const char*& name) {
    for (uint16_t d = 0; d < descriptorCount; ++d) {
        // A null buffer in any descriptor, not just a name's, ends the call here, before the name
        // service has been asked for anything.
        if (descriptors[d].buffer == nullptr) return VIM_BAD_PARAM;
        // The loop does not stop at a match, so a later name replaces an earlier one: "Ann"
        // followed by "Bob" leaves "Bob". Without such a descriptor, name keeps the null its
        // caller set.
        if (descriptors[d].selector == VIM_AB_ATTR_NAME) name = static_cast<const char*>(descriptors[d].buffer);
    }
    return VIM_SUCCESS;
}

// Uses the kind-0 resolution, which ignores case, so "ann" counts as taken when "Ann" is listed. A
// null name resolves to VIM_BAD_PARAM and therefore gives false, which is how a user without a
// name descriptor gets past this test.
bool nameExists(const VimAddressBook& book, const char* name) {
    IdentifierCopy existing;
    return resolveReference(book, VimReference{referenceByName, 0}, name, existing) == VIM_SUCCESS;
}

// Opens the first class of the class list, the user template, then closes the list.
VimStatus openUserTemplate(const VimAddressBook& book, OpenedEntry& userTemplate) {
    OpenedList classes;
    uint32_t unused = 0;
    if (!classes.opened(NSOPENCLASSLIST(book.nameServiceSession, &unused, classes.receiver()))) return VIM_FAILURE;
    void* block = nullptr;
    if (NSGETENTRIES(classes.handle(), 1, &block) != NS_SUCCESS) return VIM_FAILURE;
    // The identifier points into the list's block and is not copied, so the template has to be
    // opened before classes is closed.
    std::optional<IdentifierRecord> identifier = entryIdentifierOf(entryRecordOf(block));
    if (!identifier) return VIM_FAILURE;
    if (!userTemplate.opened(NSOPENENTRY(book.nameServiceSession, identifier->bytes, forWriting,
                                         userTemplate.receiver())))
        return VIM_FAILURE;
    classes.close();
    return VIM_SUCCESS;
}

// Starts the user from all the template's fields, then writes the client's descriptors onto it in
// the order given. The first write that fails returns before store() is reached. The template is
// declared before the user, so it is destroyed after it and stays open while its fields are in
// use.
VimStatus createUser(const VimAddressBook& book, const VimAttributeDescriptor* descriptors, uint16_t descriptorCount) {
    OpenedEntry userTemplate;
    if (VimStatus status = openUserTemplate(book, userTemplate)) return status;
    void* fields = nullptr;
    if (NSGETALLFIELDS(userTemplate.handle(), &fields) != NS_SUCCESS) return VIM_FAILURE;
    OpenedEntry user;
    if (!user.opened(NSCREATEENTRY(book.nameServiceSession, book.containerId, fields, user.receiver())))
        return VIM_FAILURE;
    for (uint16_t d = 0; d < descriptorCount; ++d)
        if (VimStatus status = writeEntryAttribute(user.handle(), descriptors[d], WriteCall::creation)) return status;
    return user.store() && userTemplate.store() ? VIM_SUCCESS : VIM_FAILURE;
}

// Only the name reaches a group; the other descriptors have merely had their buffers checked for
// null. The name must not be null here, which createEntry ensures.
VimStatus createGroup(const VimAddressBook& book, const char* name) {
    OpenedEntry group;
    if (!group.opened(NSCREATEDL(book.nameServiceSession, book.containerId, group.receiver()))) return VIM_FAILURE;
    // The size counts the terminator, so "Staff" is written as 6 bytes.
    const auto size = static_cast<uint32_t>(std::strlen(name) + 1);
    if (NSSETONEFIELD(group.handle(), NS_FIELD_NAME, size, name) != NS_SUCCESS) return VIM_FAILURE;
    return group.store() ? VIM_SUCCESS : VIM_FAILURE;
}

VimStatus createEntry(VimAddressBook* book, uint32_t type, uint16_t descriptorCount,
                      const VimAttributeDescriptor* descriptors) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (descriptors == nullptr) return VIM_BAD_PARAM;
    const char* name = nullptr;
    if (VimStatus status = nameOf(descriptors, descriptorCount, name)) return status;
    if (type == VIM_AB_ENTRY_GROUP && name == nullptr) return VIM_BAD_PARAM;
    // This comes before the type is told apart, so an unsupported type with a taken name gives
    // VIM_NAME_EXISTS, and with a free one VIM_NOT_SUPPORTED.
    if (nameExists(*book, name)) return VIM_NAME_EXISTS;
    if (type == VIM_AB_ENTRY_USER) return createUser(*book, descriptors, descriptorCount);
    if (type == VIM_AB_ENTRY_GROUP) return createGroup(*book, name);
    return VIM_NOT_SUPPORTED;
}

}  // namespace

extern "C" VIM_EXPORT VimStatus VIMCREATEADDRESSBOOKENTRY(VimAddressBook* book, uint32_t type, uint16_t attributeCount,
                                                          const VimAttributeDescriptor* attributes) {
    return vimbridge::guarded([&] { return createEntry(book, type, attributeCount, attributes); });
}
