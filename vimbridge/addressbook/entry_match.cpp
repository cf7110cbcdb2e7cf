// VIMMATCHADDRESSBOOK: the first entry of a book whose name equals a text or begins with
// it, handed back as a kind-2 reference whose handle names the book's own copy of the
// entry's identifier record, good until the book is closed.
#include "addressbook/entry_search.h"
#include "addressbook/identifier_handles.h"
#include "frame/boundary.h"

namespace {

using namespace vimbridge;

bool isMatchSelector(uint32_t selector) { return selector == VIM_AB_ATTR_NAME || selector == VIM_AB_ATTR_NAME_73; }

bool isMatchType(uint32_t matchType) { return matchType == matchWholeName || matchType == matchNameStart; }

VimStatus match(VimAddressBook* book, uint32_t selector, const char* text, uint32_t matchType,
                VimReference* reference, VimReference* position) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (text == nullptr || book->entryList == 0 || reference == nullptr || position == nullptr) return VIM_BAD_PARAM;
    if (!isMatchSelector(selector) || !isMatchType(matchType)) return VIM_INVALID_SELECTOR;
    FoundEntry found;
    if (VimStatus status = searchEntry(*book, text, matchType, found)) return status;
    const uint32_t handle = keepIdentifier(
        *book, IdentifierRecord{found.identifier.data(), static_cast<uint32_t>(found.identifier.size())});
    if (handle == 0) return VIM_INSUFFICIENT_MEMORY;
    *reference = VimReference{referenceResolved, handle};
    *position = VimReference{referenceByIndex, found.index + 1};
    return VIM_SUCCESS;
}

}  // namespace

// The subtree arguments are not read: the whole book is always searched.
extern "C" VIM_EXPORT VimStatus VIMMATCHADDRESSBOOK(VimAddressBook* book, VimReference, const char*,
                                                    uint32_t selector, const char* text, uint32_t matchType,
                                                    VimReference* reference, VimReference* position) {
    return vimbridge::guarded([&] { return match(book, selector, text, matchType, reference, position); });
}
