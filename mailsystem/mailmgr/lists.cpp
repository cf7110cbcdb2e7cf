// Lists: the hierarchy of address books, the class list, a book's entries, a group's
// members; their places and the entries read from them.
#include "boundary.h"
#include "records.h"
#include "registry.h"

#include <functional>

using namespace mailmgr;

namespace {

using Source = OpenList::Source;

// One writer serves all the entries, so its buffers can be used again from record to record, while
// each result is a block of its own.
std::vector<Bytes> recordsOf(const std::vector<postoffice::DirectoryEntry>& entries) {
    std::vector<Bytes> records;
    records.reserve(entries.size());
    FieldBlockWriter writer(NS_FIELD_ENTRY_RECORD);
    for (const auto& entry : entries) records.push_back(entryRecord(writer, entry));
    return records;
}

// The source shares ownership of the workspace, so it can be run for as long as the list lives.
// Each run asks for the visible books again instead of keeping those found at opening.
Source hierarchySource(const std::shared_ptr<Workspace>& workspace) {
    return [workspace] {
        std::vector<Bytes> records;
        FieldBlockWriter writer(NS_FIELD_ENTRY_RECORD);
        for (const BookView& book : visibleBooks(*workspace)) records.push_back(hierarchyRecord(writer, book));
        return records;
    };
}

Source classSource() {
    return [] {
        std::vector<Bytes> records;
        FieldBlockWriter writer(NS_FIELD_ENTRY_RECORD);
        const auto& classes = entryClasses();
        // A class is numbered by its place in entryClasses(), so the order of that table matters
        // to the records made here.
        for (uint32_t i = 0; i < classes.size(); ++i) records.push_back(classRecord(writer, classes[i], i));
        return records;
    };
}

// Nothing is read here: the book is captured by value, and the directory is asked for its entries
// whenever the source runs.
Source bookSource(const std::shared_ptr<Workspace>& workspace, postoffice::Book book) {
    return [workspace, book] { return recordsOf(workspace->directory.entries(book)); };
}

// Captures only the group's number, so each run gives the members the group has at that time.
Source memberSource(const std::shared_ptr<Workspace>& workspace, int64_t group) {
    return [workspace, group] { return recordsOf(workspace->directory.members(group)); };
}

// Opens a list of a session; the handle is written only once the list exists.
NSSTATUS openList(NSHANDLE sessionHandle, NSHANDLE* list,
                  const std::function<NSSTATUS(const std::shared_ptr<Workspace>&, Source&)>& choose) {
    // Comes first because *list is cleared next. From there on every failure leaves 0 in *list, a
    // value no open list has as its handle.
    if (list == nullptr) return NS_BAD_ARGUMENT;
    *list = 0;
    NameServiceSession* session = registry().sessions.find(sessionHandle);
    if (session == nullptr) return NS_BAD_HANDLE;
    Source source;
    // A choice that fails ends the call with its own status, before a list or a handle is made.
    if (NSSTATUS status = choose(session->workspace, source); status != NS_SUCCESS) return status;
    *list = registry().lists.add(std::make_unique<OpenList>(session->workspace, std::move(source)));
    return NS_SUCCESS;
}

// The handle is looked up before body checks any other argument, so a call with both a closed
// handle and a null pointer gets NS_BAD_HANDLE.
NSSTATUS withList(NSHANDLE handle, const std::function<NSSTATUS(OpenList&)>& body) {
    OpenList* list = registry().lists.find(handle);
    if (list == nullptr) return NS_BAD_HANDLE;
    return body(*list);
}

}  // namespace

extern "C" {

NSSTATUS NSOPENHIERARCHY(NSHANDLE session, uint32_t*, NSHANDLE* list) {
    return guarded("NSOPENHIERARCHY", {session}, [&] {
        return openList(session, list, [](const std::shared_ptr<Workspace>& workspace, Source& source) {
            source = hierarchySource(workspace);
            return NS_SUCCESS;
        });
    });
}

NSSTATUS NSOPENCLASSLIST(NSHANDLE session, uint32_t*, NSHANDLE* list) {
    return guarded("NSOPENCLASSLIST", {session}, [&] {
        // The classes do not depend on the workspace, but openList still requires a valid session.
        return openList(session, list, [](const std::shared_ptr<Workspace>&, Source& source) {
            source = classSource();
            return NS_SUCCESS;
        });
    });
}

NSSTATUS NSOPENLIST(NSHANDLE session, uint32_t reserved1, uint32_t reserved2, const void* containerId,
                    uint32_t reserved3, uint32_t reserved4, uint32_t reserved5, uint32_t*, NSHANDLE* list) {
    return guarded("NSOPENLIST", {session, reserved1, reserved2, reserved3, reserved4, reserved5}, [&] {
        return openList(session, list, [&](const std::shared_ptr<Workspace>& workspace, Source& source) {
            BookView book;
            // The container is resolved once, at opening. The source keeps just the book found, so
            // containerId need not outlive the call.
            if (NSSTATUS status = findBook(*workspace, containerId, book); status != NS_SUCCESS) return status;
            source = bookSource(workspace, book.book);
            return NS_SUCCESS;
        });
    });
}

NSSTATUS NSOPENDL(NSHANDLE session, uint32_t reserved1, uint32_t reserved2, const void* groupId,
                  uint32_t reserved3, uint32_t*, NSHANDLE* list) {
    return guarded("NSOPENDL", {session, reserved1, reserved2, reserved3}, [&] {
        return openList(session, list, [&](const std::shared_ptr<Workspace>& workspace, Source& source) {
            EntryTarget group;
            if (NSSTATUS status = findEntry(*workspace, groupId, group); status != NS_SUCCESS) return status;
            // Members are looked up by directory number, which only a stored entry has. A class
            // template is therefore refused even when it is one that makes groups.
            if (group.kind != EntryTarget::Kind::stored || !group.entry.isGroup) return NS_NOT_A_GROUP;
            source = memberSource(workspace, group.entry.ref.id);
            return NS_SUCCESS;
        });
    });
}

NSSTATUS NSSETFRACPOS(NSHANDLE list, const NSFraction* fraction) {
    // These values are worked out before the body runs, so a null fraction has to be allowed for
    // here as well as in the check below.
    return guarded("NSSETFRACPOS",
                   {list, fraction ? fraction->numerator : 0u, fraction ? fraction->denominator : 0u}, [&] {
        return withList(list, [&](OpenList& open) {
            if (fraction == nullptr) return NS_BAD_ARGUMENT;
            open.releaseBlock();
            // Must come before place, which measures the fraction against the length the cursor
            // has at that moment: 1/2 of 7 entries is position 3. A fraction that place refuses
            // has still released the block and refreshed the list.
            open.refresh();
            return open.cursor().place(fraction->numerator, fraction->denominator) ? NS_SUCCESS : NS_BAD_ARGUMENT;
        });
    });
}

NSSTATUS NSLISTSEEK(NSHANDLE list, int32_t count, int32_t* moved) {
    return guarded("NSLISTSEEK", {list, static_cast<uint32_t>(count)}, [&] {
        return withList(list, [&](OpenList& open) {
            open.releaseBlock();
            // A move that is cut short still counts: from position 8 of 10, a count of 5 moves 2,
            // stores 2 in *moved and returns NS_END_OF_LIST. The list is not refreshed here,
            // unlike in NSSETFRACPOS.
            const ListCursor::Move move = open.cursor().seek(count);
            if (moved != nullptr) *moved = move.moved;
            return move.hitEnd ? NS_END_OF_LIST : NS_SUCCESS;
        });
    });
}

NSSTATUS NSGETENTRIES(NSHANDLE list, uint32_t wanted, void** fieldBlock) {
    return guarded("NSGETENTRIES", {list, wanted}, [&] {
        return withList(list, [&](OpenList& open) {
            // Asking for no entries is refused, so that a null block below can only be reported as
            // the end of the list. *fieldBlock is left untouched in this case.
            if (fieldBlock == nullptr || wanted == 0) return NS_BAD_ARGUMENT;
            *fieldBlock = open.takeEntries(wanted);
            return *fieldBlock == nullptr ? NS_END_OF_LIST : NS_SUCCESS;
        });
    });
}

NSSTATUS NSSAVELISTPOS(NSHANDLE list, uint32_t* token) {
    return guarded("NSSAVELISTPOS", {list}, [&] {
        return withList(list, [&](OpenList& open) {
            // The token is a plain position, not tied to an entry: once the list is read again
            // with other contents, it may stand before a different entry.
            if (token == nullptr) return NS_BAD_ARGUMENT;
            *token = open.cursor().token();
            return NS_SUCCESS;
        });
    });
}

NSSTATUS NSRESTORELISTPOS(NSHANDLE list, uint32_t token) {
    return guarded("NSRESTORELISTPOS", {list, token}, [&] {
        return withList(list, [&](OpenList& open) {
            open.releaseBlock();
            // A token beyond the present length is refused and the position stays, though the
            // block has been released by then.
            return open.cursor().restore(token) ? NS_SUCCESS : NS_BAD_ARGUMENT;
        });
    });
}

NSSTATUS NSCLOSELIST(NSHANDLE list) {
    // Removing the handle destroys the list along with its source. A second close finds nothing
    // and gets NS_BAD_HANDLE.
    return guarded("NSCLOSELIST", {list},
                   [&] { return registry().lists.remove(list) ? NS_SUCCESS : NS_BAD_HANDLE; });
}

}  // extern "C"
