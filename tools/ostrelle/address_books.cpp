/*
 * Lists and prints address books through the VIM calls and turns failed calls into messages. An
 * OpenedBook opens a book by name and keeps its handle until it is closed or destroyed; the two
 * listing functions need a handle that is still open. Each gives its own enumeration call to
 * walkListing, which fetches entries in batches and passes them one by one to a visitor, for which
 * printEntry has a fitting form. A failed call ends the walk and its status is returned.
 */
#include "address_books.h"

#include "command.h"
#include "printable.h"

#include <cstddef>
#include <cstdio>
#include <vector>

namespace ostrelle {

namespace {

// Sizes all three buffers and is also the room offered to each call, so these must change
// together.
constexpr uint16_t batch = 16;

// One call of a listing: the position to go on from, the attributes, the room and the
// more flag, as the book and group enumerations take them.
using ListingCall = std::function<VimStatus(VimReference*, const VimAttributeDescriptor*, uint16_t*, uint16_t*)>;

// Walks a listing in batches. Names come in elements of nameSize bytes, the text at
// nameOffset (a book gives texts, a group VimNames).
VimStatus walkListing(uint32_t nameSize, size_t nameOffset, const ListingCall& call, const EntryVisitor& each) {
    // One flat block: the text of entry i starts at i * nameSize + nameOffset, so with a nameSize
    // of 100 and offset 4, entry 2 starts at byte 204.
    std::vector<char> names(size_t{batch} * nameSize);
    std::vector<uint32_t> types(batch);
    std::vector<VimAddress> addresses(batch);
    // Both callers pass 3 as the attribute count, which must match this array.
    const VimAttributeDescriptor attributes[] = {
        {VIM_AB_ATTR_NAME, nameSize, names.data()},
        {VIM_AB_ATTR_TYPE, sizeof(uint32_t), types.data()},
        {VIM_AB_ATTR_ADDRESS, sizeof(VimAddress), addresses.data()},
    };
    VimReference position{};
    for (uint16_t more = 1; more != 0;) {
        // Going in, count is the room; coming back, it is the number of entries filled. It is
        // therefore reset for every batch, while position carries over to continue the listing.
        uint16_t count = batch;
        // The visitor has by then seen the entries of earlier batches, so a failed walk may have
        // printed part of a listing.
        if (VimStatus status = call(&position, attributes, &count, &more)) return status;
        for (uint16_t i = 0; i < count; ++i)
            each(BookEntry{&names[size_t{i} * nameSize + nameOffset], types[i], addresses[i].value});
    }
    return VIM_SUCCESS;
}

}  // namespace

VimStatus forEachEntry(VimAddressBook* book, uint32_t filter, const EntryVisitor& each) {
    return walkListing(
        sizeof(VimName::value), 0,
        [&](VimReference* position, const VimAttributeDescriptor* attributes, uint16_t* count, uint16_t* more) {
            return VIMENUMERATEADDRESSBOOKENTRIES(book, VimReference{}, nullptr, position, 1, 3, attributes, count,
                                                  filter, nullptr, more);
        },
        each);
}

VimStatus forEachMember(VimAddressBook* book, const std::string& group, const EntryVisitor& each) {
    return walkListing(
        sizeof(VimName), offsetof(VimName, value),
        [&](VimReference* position, const VimAttributeDescriptor* attributes, uint16_t* count, uint16_t* more) {
            return VIMENUMERATEGROUPMEMBERS(book, VimReference{VIM_AB_REFERENCE_BY_NAME, 0}, group.c_str(), position,
                                            1, 3, attributes, count, more);
        },
        each);
}

void printEntry(const BookEntry& entry) {
    std::string name = printable(entry.name.c_str());
    if (entry.type == VIM_AB_ENTRY_GROUP)
        std::printf("group\t%s\n", name.c_str());
    else
        std::printf("user\t%s\t%s\n", name.c_str(), printable(entry.address.c_str()).c_str());
}

std::string quoted(const std::string& text) { return "\"" + printable(text.c_str()) + "\""; }

int failedChange(const std::string& what, const OpenedBook& book, VimStatus status) {
    // For the public list a plain VIM_FAILURE is explained as a matter of who keeps it; other
    // statuses and other books get the general message.
    if (status == VIM_FAILURE && book.name() == VIM_AB_PUBLIC)
        return fail(what + ": the public list is kept by the post office's administrator");
    return fail(what, status);
}

// Does not throw: a failure is printed here and leaves book_ null.
OpenedBook::OpenedBook(VimSession* session, const std::string& bookName) : name_(bookName) {
    VimStatus status = VIMOPENADDRESSBOOK(session, bookName.c_str(), &book_);
    if (status == VIM_SUCCESS) return;
    book_ = nullptr;
    if (status == VIM_NAME_NOT_FOUND)
        fail("no address book \"" + printable(bookName.c_str()) + "\" (see ostrelle books)");
    else
        fail("cannot open address book \"" + printable(bookName.c_str()) + "\"", status);
}

OpenedBook::~OpenedBook() { close(); }

// The handle is dropped even when closing fails, so a later call or the destructor does not close
// it twice. Call this directly to learn the status, which the destructor discards.
VimStatus OpenedBook::close() {
    if (book_ == nullptr) return VIM_SUCCESS;
    VimStatus status = VIMCLOSEADDRESSBOOK(book_);
    book_ = nullptr;
    return status;
}

}  // namespace ostrelle
