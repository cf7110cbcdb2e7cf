// VIMGETABENTRYATTRIBUTES: attributes of one entry, each at the start of its buffer.
#include "addressbook/entry_attributes.h"
#include "addressbook/entry_reference.h"
#include "frame/boundary.h"

namespace {

using namespace vimbridge;

// Resolves the reference to a record first and then hands that record to the attribute reader, so
// a reference that names no entry returns its own status before any buffer is written. Element 0
// is what puts each value at the start of its buffer.
VimStatus getAttributes(VimAddressBook* book, VimReference reference, const char* name, uint16_t descriptorCount,
                        const VimAttributeDescriptor* descriptors) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (descriptors == nullptr) return VIM_BAD_PARAM;
    // The reader is given bare pointers to this copy and to the reference parameter, so both have
    // to live until it returns.
    IdentifierCopy identifier;
    if (VimStatus status = resolveReference(*book, reference, name, identifier)) return status;
    // Attributes 76 and 268 give the reference as the client passed it.
    EntryToRead entry{identifier.data(), &reference, book->entryList, 0, EntryForm::plain};
    return readEntryAttributes(*book, entry, descriptors, descriptorCount);
}

}  // namespace

extern "C" VIM_EXPORT VimStatus VIMGETABENTRYATTRIBUTES(VimAddressBook* book, VimReference entry, const char* name,
                                                        uint16_t attributeCount,
                                                        const VimAttributeDescriptor* attributes) {
    return vimbridge::guarded([&] { return getAttributes(book, entry, name, attributeCount, attributes); });
}
