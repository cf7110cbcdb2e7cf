// Opening an address book: finding its container in the hierarchy by its name or by the
// names "VIM_PUBLIC" and "VIM_PRIVATE", and closing it again. The book keeps its own copy
// of the container's identifier record, so the hierarchy list is closed before the open
// call returns and nothing but the book's entry list stays open while the book lives.
#include "addressbook/address_book_record.h"
#include "addressbook/identifier_handles.h"
#include "addressbook/list_entry.h"
#include "addressbook/name_service_list.h"
#include "frame/boundary.h"
#include "kernel.h"
#include "session/session_record.h"

#include <cstring>

namespace {

using namespace vimbridge;

bool namesBook(const char* name, const char* containerText, bool isPrivate) {
    if (containerText != nullptr && std::strcmp(containerText, name) == 0) return true;
    if (std::strcmp(name, VIM_AB_PUBLIC) == 0) return !isPrivate;
    if (std::strcmp(name, VIM_AB_PRIVATE) == 0) return isPrivate;
    return false;
}

// The identifier record of the first hierarchy entry that the name designates.
VimStatus findContainer(NSHANDLE hierarchy, const char* name, IdentifierRecord& found) {
    if (placeBeforeFirst(hierarchy) != NS_SUCCESS) return VIM_FAILURE;
    for (;;) {
        void* block = nullptr;
        NSSTATUS result = NSGETENTRIES(hierarchy, 1, &block);
        if (result == NS_END_OF_LIST) return VIM_NAME_NOT_FOUND;
        if (result != NS_SUCCESS) return VIM_FAILURE;
        FieldBytes entryRecord = entryRecordOf(block);
        std::optional<IdentifierRecord> identifier = entryIdentifierOf(entryRecord);
        if (!entryRecord || !identifier) return VIM_FAILURE;
        if (namesBook(name, containerName(*identifier), isPrivateBook(entryRecord))) {
            found = *identifier;
            return VIM_SUCCESS;
        }
    }
}

void releaseBook(VimAddressBook* book) {
    releaseIdentifiers(*book);
    KernelFree(book->containerId);
    KernelFree(book);
}

VimStatus openBook(VimSession* session, const char* name, VimAddressBook** handle) {
    if (session == nullptr) return VIM_INVALID_OBJECT;
    if (name == nullptr || handle == nullptr) return VIM_BAD_PARAM;

    OpenedList hierarchy;
    uint32_t unused = 0;
    if (!hierarchy.opened(NSOPENHIERARCHY(session->nameServiceSession, &unused, hierarchy.receiver())))
        return VIM_FAILURE;
    IdentifierRecord container;
    if (VimStatus status = findContainer(hierarchy.handle(), name, container)) return status;

    auto* book = static_cast<VimAddressBook*>(KernelAlloc(sizeof(VimAddressBook)));
    *handle = book;
    if (book == nullptr) return VIM_INSUFFICIENT_MEMORY;
    book->nameServiceSession = session->nameServiceSession;
    book->containerId = copyIdentifierRecord(container);
    if (book->containerId == nullptr) {
        releaseBook(book);
        *handle = nullptr;
        return VIM_INSUFFICIENT_MEMORY;
    }
    NSSTATUS result =
        NSOPENLIST(book->nameServiceSession, 0, 0, book->containerId, 0, 0, 0, &unused, &book->entryList);
    if (result != NS_SUCCESS) {
        releaseBook(book);
        *handle = nullptr;
        return VIM_FAILURE;
    }
    return VIM_SUCCESS;
}

VimStatus closeBook(VimAddressBook* book) {
    if (book == nullptr) return VIM_INVALID_OBJECT;
    if (NSCLOSELIST(book->entryList) != NS_SUCCESS) return VIM_FAILURE;
    releaseBook(book);
    return VIM_SUCCESS;
}

}  // namespace

extern "C" VIM_EXPORT VimStatus VIMOPENADDRESSBOOK(VimSession* session, const char* name, VimAddressBook** book) {
    return vimbridge::guarded([&] { return openBook(session, name, book); });
}

extern "C" VIM_EXPORT VimStatus VIMCLOSEADDRESSBOOK(VimAddressBook* book) {
    return vimbridge::guarded([&] { return closeBook(book); });
}
