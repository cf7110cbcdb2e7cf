// ostrelle-po book ...: the directory's address books, as the name service keeps them.
#include "command.h"
#include "directory.h"

#include <cstdio>

namespace po {
namespace {

// A personal book stores only its owner's account id. When no account has that id any more, the id
// itself is shown, so an owner of 7 prints as "#7" and the book still gets its row.
std::string ownerName(postoffice::PostOffice& office, const postoffice::Book& book) {
    if (!book.isPersonal()) return "public";
    auto account = office.accounts().findById(book.owner);
    return account ? account->login : "#" + std::to_string(book.owner);
}

// Cuts the data at its first NUL, so the four bytes "ann\0" give "ann". Without a NUL, find
// returns npos and substr keeps the whole text.
std::string textOf(const postoffice::FieldData& data) {
    std::string text(data.begin(), data.end());
    return text.substr(0, text.find('\0'));
}

// "public" names the public list; a login names that account's personal book, which is
// shown empty (and not created) when the account has not used it yet.
std::optional<postoffice::Book> bookNamed(postoffice::PostOffice& office, postoffice::Directory& directory,
                                          const std::string& name) {
    // Tested before the logins, so this exact word means the public list whatever accounts exist.
    if (name == "public") return directory.publicBook();
    auto account = office.accounts().find(name);
    if (!account) return std::nullopt;
    for (const postoffice::Book& book : directory.books())
        if (book.owner == account->id) return book;
    // Returning a book with id 0 and the account as owner, not null, lets listEntries tell an
    // unused book, which it lists, from an unknown name, which it reports with exit status 1.
    return postoffice::Book{0, account->id};
}

int listBooks(const Arguments&, postoffice::PostOffice& office) {
    postoffice::Directory directory(office);
    for (const postoffice::Book& book : directory.books()) {
        std::printf("%s\t%zu entries\n", printable(ownerName(office, book)).c_str(),
                    directory.entries(book).size());
    }
    return 0;
}

int listEntries(const Arguments& arguments, postoffice::PostOffice& office) {
    postoffice::Directory directory(office);
    // runCommand has already checked for exactly one positional word, so index 0 exists.
    const std::string& name = arguments.positional()[0];
    auto book = bookNamed(office, directory, name);
    if (!book) return fail("no address book " + name + " (give \"public\" or a login)");
    for (const postoffice::DirectoryEntry& entry : directory.entries(*book)) {
        if (entry.isGroup) {
            std::printf("group\t%s\t%zu members\n", printable(entry.name).c_str(),
                        directory.members(entry.ref.id).size());
            continue;
        }
        // Addresses are not part of the entry and take a lookup per user. A user without an
        // address field still gets the third column, left empty, so rows keep their shape.
        const postoffice::Fields fields = directory.fields(entry.ref);
        auto address = fields.find(postoffice::directoryAddressField);
        std::printf("user\t%s\t%s\n", printable(entry.name).c_str(),
                    address == fields.end() ? "" : printable(textOf(address->second)).c_str());
    }
    return 0;
}

const CommandRegistration list({"book list", "book list", {}, {}, 0, true, listBooks});
const CommandRegistration entries({"book entries", "book entries BOOK   (BOOK: public or a login)", {}, {}, 1,
                                   true, listEntries});

}  // namespace
}  // namespace po
