// VIMSETABENTRYATTRIBUTES: writes attributes of one entry, all of them or, when one fails,
// none.
#include "addressbook/attribute_writer.h"
#include "addressbook/entry_reference.h"
#include "addressbook/opened_entry.h"
#include "frame/boundary.h"

namespace {

using namespace vimbridge;

constexpr uint32_t forWriting = 0;

// Resolves the reference, opens the entry and writes into the opened entry; store() comes last,
// once every descriptor has been written. With no descriptors the entry is still opened and
// stored.
VimStatus setAttributes(VimAddressBook* book, VimReference reference, const char* name, uint16_t descriptorCount,
                        const VimAttributeDescriptor* descriptors) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (descriptors == nullptr) return VIM_BAD_PARAM;
    IdentifierCopy identifier;
    if (VimStatus status = resolveReference(*book, reference, name, identifier)) return status;
    OpenedEntry entry;
    if (!entry.opened(NSOPENENTRY(book->nameServiceSession, identifier.data(), forWriting, entry.receiver())))
        return VIM_FAILURE;
    for (uint16_t d = 0; d < descriptorCount; ++d) {
        // Buffers are checked as the loop reaches them, so a null one can turn up after earlier
        // writes. If the third of three descriptors fails, the first two have been written to the
        // opened entry, but the return comes before store().
        if (descriptors[d].buffer == nullptr) return VIM_BAD_PARAM;
        if (VimStatus status = writeEntryAttribute(entry.handle(), descriptors[d], WriteCall::update)) return status;
    }
    return entry.store() ? VIM_SUCCESS : VIM_FAILURE;
}

}  // namespace

extern "C" VIM_EXPORT VimStatus VIMSETABENTRYATTRIBUTES(VimAddressBook* book, VimReference entry, const char* name,
                                                        uint16_t attributeCount,
                                                        const VimAttributeDescriptor* attributes) {
    return vimbridge::guarded([&] { return setAttributes(book, entry, name, attributeCount, attributes); });
}
