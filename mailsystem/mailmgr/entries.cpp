// Entries: opening, reading and writing fields, creating users and groups, storing or
// discarding the changes.
#include "boundary.h"
#include "registry.h"

#include <functional>

using namespace mailmgr;

namespace {

// Gives null for an unknown handle, which callers turn into NS_BAD_HANDLE. The registry is shared,
// so this is called inside a guarded body, where the lock is held.
NameServiceSession* sessionOf(NSHANDLE handle) { return registry().sessions.find(handle); }

// Runs the body on the open entry, or returns NS_BAD_HANDLE without running it. The reference
// belongs to the registry and must not be used once the body has removed the entry.
NSSTATUS withEntry(NSHANDLE handle, const std::function<NSSTATUS(OpenEntry&)>& body) {
    OpenEntry* entry = registry().entries.find(handle);
    if (entry == nullptr) return NS_BAD_HANDLE;
    return body(*entry);
}

// Adds a new open entry to a book the session may see; the handle is written only once
// the entry exists.
NSSTATUS createIn(NSHANDLE sessionHandle, const void* containerId, NSHANDLE* entry, bool isGroup,
                  postoffice::Fields fields) {
    NameServiceSession* session = sessionOf(sessionHandle);
    if (session == nullptr) return NS_BAD_HANDLE;
    BookView book;
    if (NSSTATUS status = findBook(*session->workspace, containerId, book); status != NS_SUCCESS) return status;
    // Write access is checked at creation, so a read-only book is refused before the caller fills
    // in any fields.
    if (!sessionMayWrite(*session->workspace, book.book.id)) return NS_READ_ONLY;
    *entry = registry().entries.add(
        std::make_unique<OpenEntry>(session->workspace, book.book.id, isGroup, std::move(fields)));
    // Nothing here asks for a store; the caller does that by closing the handle with storeChanges.
    return NS_SUCCESS;
}

// These are the only values callers may pass: a readOnly of 2, for example, is refused with
// NS_BAD_ARGUMENT.
constexpr uint32_t openForWriting = 0;
constexpr uint32_t openReadOnly = 1;
constexpr uint16_t discardChanges = 0;
constexpr uint16_t storeChanges = 1;

}  // namespace

extern "C" {

NSSTATUS NSOPENENTRY(NSHANDLE session, const void* entryId, uint32_t readOnly, NSHANDLE* entry) {
    return guarded("NSOPENENTRY", {session, readOnly}, [&] {
        // The output pointer is checked first and then zeroed, so every later failure leaves the
        // caller with a zero handle, not a stale one.
        if (entry == nullptr) return NS_BAD_ARGUMENT;
        *entry = 0;
        NameServiceSession* open = sessionOf(session);
        if (open == nullptr) return NS_BAD_HANDLE;
        if (readOnly != openReadOnly && readOnly != openForWriting) return NS_BAD_ARGUMENT;
        // The entry is found and its fields are read in one read of the directory.
        postoffice::ReadTransaction reading(open->workspace->office->database());
        EntryTarget target;
        if (NSSTATUS status = findEntryToOpen(*open->workspace, entryId, target); status != NS_SUCCESS)
            return status;
        *entry = registry().entries.add(
            std::make_unique<OpenEntry>(open->workspace, std::move(target), readOnly == openReadOnly));
        return NS_SUCCESS;
    });
}

NSSTATUS NSGETONEFIELD(NSHANDLE entry, uint32_t fieldId, void** fieldRecord) {
    return guarded("NSGETONEFIELD", {entry, fieldId}, [&] {
        return withEntry(entry, [&](OpenEntry& open) {
            // This check runs after the handle lookup, so an unknown handle is reported as
            // NS_BAD_HANDLE even when the pointer is null as well.
            if (fieldRecord == nullptr) return NS_BAD_ARGUMENT;
            *fieldRecord = open.fieldRecord(fieldId);
            // A field that gives no record is an error, and the caller's pointer has by then been
            // set to null.
            return *fieldRecord == nullptr ? NS_BAD_FIELD : NS_SUCCESS;
        });
    });
}

NSSTATUS NSSETONEFIELD(NSHANDLE entry, uint32_t fieldId, uint32_t size, const void* data) {
    return guarded("NSSETONEFIELD", {entry, fieldId, size}, [&] {
        // The size and data are judged by setField, whose status goes back to the caller
        // unchanged.
        return withEntry(entry, [&](OpenEntry& open) { return open.setField(fieldId, size, data); });
    });
}

NSSTATUS NSGETALLFIELDS(NSHANDLE entry, void** fieldBlock) {
    return guarded("NSGETALLFIELDS", {entry}, [&] {
        return withEntry(entry, [&](OpenEntry& open) {
            if (fieldBlock == nullptr) return NS_BAD_ARGUMENT;
            *fieldBlock = open.allFields();
            return NS_SUCCESS;
        });
    });
}

NSSTATUS NSCREATEENTRY(NSHANDLE session, const void* containerId, const void* templateBlock, NSHANDLE* entry) {
    return guarded("NSCREATEENTRY", {session}, [&] {
        if (entry == nullptr) return NS_BAD_ARGUMENT;
        *entry = 0;
        // The template is read before the session is looked up, so a bad template gives
        // NS_BAD_ARGUMENT whatever the session handle is. It also decides whether the new entry is
        // a group.
        auto fields = readTemplate(templateBlock);
        if (!fields) return NS_BAD_ARGUMENT;
        return createIn(session, containerId, entry, fields->isGroup, std::move(fields->fields));
    });
}

NSSTATUS NSCREATEDL(NSHANDLE session, const void* containerId, NSHANDLE* entry) {
    return guarded("NSCREATEDL", {session}, [&] {
        if (entry == nullptr) return NS_BAD_ARGUMENT;
        *entry = 0;
        // A group made this way starts with an empty name alone, while the Group class template
        // also carries a free text.
        postoffice::Fields fields{{NS_FIELD_NAME, postoffice::FieldData{0}}};
        return createIn(session, containerId, entry, true, std::move(fields));
    });
}

// A store that fails leaves the entry open with its changes, so the caller can still
// discard them.
NSSTATUS NSCLOSEENTRY(NSHANDLE entry, uint16_t store) {
    return guarded("NSCLOSEENTRY", {entry, store}, [&] {
        return withEntry(entry, [&](OpenEntry& open) {
            // An unknown value is refused before anything is stored or removed, so the entry stays
            // open.
            if (store != storeChanges && store != discardChanges) return NS_BAD_ARGUMENT;
            if (store == storeChanges) {
                if (NSSTATUS status = open.store(); status != NS_SUCCESS) return status;
            }
            // Removal comes last because it ends the registry's hold on the entry behind the
            // reference; nothing may touch that reference afterwards. Discarding skips the store
            // and comes straight here.
            registry().entries.remove(entry);
            return NS_SUCCESS;
        });
    });
}

}  // extern "C"
