/*
 * Translates between identifier records and directory rows, and limits both to the books a session
 * sees. findEntry and findEntryToOpen share findNamedEntry, which decodes the record, fetches the
 * row and then checks its book against visibleBooks. That list is filled on first use and kept in
 * the workspace; the write check depends on its order. The identifierOf functions go the other
 * way, making the identifiers that callers later hand back.
 */
#include "workspace.h"

#include "classes.h"

namespace mailmgr {

// The directory is built from *office, so office must stay declared before it in the struct:
// members are initialised in declaration order.
Workspace::Workspace(std::unique_ptr<postoffice::PostOffice> postOffice, postoffice::Account user)
    : office(std::move(postOffice)), directory(*office), account(std::move(user)) {}

const std::vector<BookView>& visibleBooks(Workspace& workspace) {
    // Both books are fetched before the assignment, so if either lookup throws, the list stays
    // empty and the next call tries again.
    if (workspace.books.empty())
        workspace.books = {BookView{workspace.directory.publicBook(), publicBookName, false},
                           BookView{workspace.directory.personalBook(workspace.account.id), personalBookName, true}};
    return workspace.books;
}

NSSTATUS findBook(Workspace& workspace, const void* record, BookView& book) {
    auto identifier = decodeIdentifier(record);
    if (!identifier || identifier->kind != IdentifierKind::book) return NS_BAD_IDENTIFIER;
    for (const BookView& visible : visibleBooks(workspace)) {
        // Id and name must both match: a visible book's id under another name ends in
        // NS_ACCESS_DENIED. The output book is written only on a match.
        if (visible.book.id == identifier->book && visible.name == identifier->name) {
            book = visible;
            return NS_SUCCESS;
        }
    }
    return NS_ACCESS_DENIED;
}

namespace {

bool isVisibleBook(Workspace& workspace, int64_t bookId) {
    for (const BookView& visible : visibleBooks(workspace))
        if (visible.book.id == bookId) return true;
    return false;
}

// Kinds that have no directory row give null, which findNamedEntry turns into NS_ENTRY_NOT_FOUND.
std::optional<postoffice::EntryRef> refOf(const Identifier& identifier) {
    switch (identifier.kind) {
        case IdentifierKind::storedEntry:
            return postoffice::EntryRef{postoffice::EntrySource::stored, identifier.number};
        case IdentifierKind::accountEntry:
            return postoffice::EntryRef{postoffice::EntrySource::account, identifier.number};
        default:
            return std::nullopt;
    }
}

// Finds the entry a record names, with its fields when withFields is set.
NSSTATUS findNamedEntry(Workspace& workspace, const void* record, EntryTarget& target, bool withFields) {
    auto identifier = decodeIdentifier(record);
    if (!identifier || identifier->kind == IdentifierKind::book) return NS_BAD_IDENTIFIER;
    if (identifier->kind == IdentifierKind::entryClass) {
        // Class numbers are indexes plus 1: with three classes, 1 to 3 pass and become 0 to 2,
        // while 0 and 4 are refused. Without the test for 0, the subtraction below would wrap
        // around. Classes belong to no book, so no visibility check follows.
        if (identifier->number == 0 || identifier->number > entryClasses().size())
            return NS_ENTRY_NOT_FOUND;
        target = EntryTarget{EntryTarget::Kind::entryClass, *identifier, {}, identifier->number - 1, {}};
        return NS_SUCCESS;
    }
    auto ref = refOf(*identifier);
    std::optional<postoffice::EntryWithFields> found;
    if (ref && withFields) {
        found = workspace.directory.findWithFields(*ref);
    } else if (ref) {
        // The fields stay empty on this path, which does not mean that the entry has none.
        if (auto entry = workspace.directory.find(*ref)) found = postoffice::EntryWithFields{std::move(*entry), {}};
    }
    // Visibility is judged by the book the row is in, and the record must name that same book: a
    // record naming book 1 for an entry in book 2 fails even if both are visible.
    if (!found || found->entry.book != identifier->book || !isVisibleBook(workspace, found->entry.book))
        return NS_ENTRY_NOT_FOUND;
    const auto kind = identifier->kind == IdentifierKind::accountEntry ? EntryTarget::Kind::account
                                                                       : EntryTarget::Kind::stored;
    target = EntryTarget{kind, *identifier, std::move(found->entry), 0, std::move(found->fields)};
    return NS_SUCCESS;
}

}  // namespace

NSSTATUS findEntry(Workspace& workspace, const void* record, EntryTarget& target) {
    return findNamedEntry(workspace, record, target, false);
}

NSSTATUS findEntryToOpen(Workspace& workspace, const void* record, EntryTarget& target) {
    return findNamedEntry(workspace, record, target, true);
}

bool sessionMayWrite(Workspace& workspace, int64_t bookId) {
    // Relies on visibleBooks putting the personal book last; a book added after it would become
    // the writable one instead.
    return bookId == visibleBooks(workspace).back().book.id;
}

Identifier identifierOf(const postoffice::DirectoryEntry& entry) {
    const auto kind = entry.ref.source == postoffice::EntrySource::account ? IdentifierKind::accountEntry
                                                                           : IdentifierKind::storedEntry;
    // The name is left empty because entries are found by kind and number.
    return Identifier{kind, static_cast<uint32_t>(entry.book), static_cast<uint32_t>(entry.ref.id), {}};
}

Identifier identifierOf(const BookView& book) {
    // The name goes along because findBook compares it as well as the id.
    return Identifier{IdentifierKind::book, static_cast<uint32_t>(book.book.id), 0, book.name};
}

}  // namespace mailmgr
