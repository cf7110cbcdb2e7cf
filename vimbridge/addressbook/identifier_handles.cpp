/*
 * Appends copies of identifier records to a table inside the book and finds them again by handle;
 * slots are not reused or shared, so keeping the same record twice gives two handles.
 */
#include "addressbook/identifier_handles.h"

#include "kernel.h"

namespace vimbridge {

uint32_t keepIdentifier(VimAddressBook& book, const IdentifierRecord& record) {
    // The count doubles as the newest handle, and one more would wrap to 0, the failure answer.
    if (book.identifierCopyCount == UINT32_MAX) return 0;
    void* copy = copyIdentifierRecord(record);
    if (copy == nullptr) return 0;
    size_t slots = size_t{book.identifierCopyCount} + 1;
    void* table = KernelRealloc(book.identifierCopies, slots * sizeof(void*));
    if (table == nullptr) {
        // The old table survives a failed reallocation, so only the new copy has to go.
        KernelFree(copy);
        return 0;
    }
    book.identifierCopies = static_cast<void**>(table);
    book.identifierCopies[book.identifierCopyCount] = copy;
    // The first copy lands in slot 0 and gets handle 1.
    return ++book.identifierCopyCount;
}

const void* identifierOfHandle(const VimAddressBook& book, uint32_t handle) {
    if (handle == 0 || handle > book.identifierCopyCount) return nullptr;
    return book.identifierCopies[handle - 1];
}

void releaseIdentifiers(VimAddressBook& book) {
    for (uint32_t slot = 0; slot < book.identifierCopyCount; ++slot) KernelFree(book.identifierCopies[slot]);
    KernelFree(book.identifierCopies);
    book.identifierCopies = nullptr;
    book.identifierCopyCount = 0;
}

}  // namespace vimbridge
