// VIMREMOVEADDRESSBOOKENTRY: deletes one entry of a book, with its member links.
#include "addressbook/entry_reference.h"
#include "frame/boundary.h"
#include "mailmgr.h"

namespace {

using namespace vimbridge;

VimStatus removeEntry(VimAddressBook* book, VimReference reference, const char* name) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    IdentifierCopy identifier;
    if (VimStatus status = resolveReference(*book, reference, name, identifier)) return status;
    // The delete call takes an array of record pointers and its length, here a single one.
    const void* entries[] = {identifier.data()};
    NSSTATUS result = NSDELETEENTRY(book->nameServiceSession, 1, entries);
    if (result == NS_SUCCESS) return VIM_SUCCESS;
    // Resolving does not prove that the entry still exists, since a kind-2 handle yields the
    // book's kept copy. An entry gone by now is reported as VIM_INVALID_OBJECT, other failures as
    // VIM_FAILURE.
    return result == NS_ENTRY_NOT_FOUND ? VIM_INVALID_OBJECT : VIM_FAILURE;
}

}  // namespace

extern "C" VIM_EXPORT VimStatus VIMREMOVEADDRESSBOOKENTRY(VimAddressBook* book, VimReference entry, const char* name) {
    return vimbridge::guarded([&] { return removeEntry(book, entry, name); });
}
