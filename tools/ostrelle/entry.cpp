// ostrelle entry add|set|remove: users of an address book the session may change (its
// personal book, VIM_PRIVATE; the public list is kept by the post office's administrator).
//   entry add BOOK --name N [--address A] [--note T]
//   entry set BOOK NAME [--name N] [--address A] [--note T]
//   entry remove BOOK NAME
#include "address_books.h"
#include "command.h"
#include "printable.h"

#include <cstring>
#include <optional>
#include <vector>

namespace ostrelle {
namespace {

// The attributes --name, --address and --note give, as descriptors of the VIM calls.
class EntryAttributes {
public:
    // Collects what the options gave and notes text that is too long instead of refusing it here,
    // so callers must ask tooLong() before they pass the descriptors to a VIM call.
    explicit EntryAttributes(const Arguments& arguments)
        : name_(arguments.value("name")), note_(arguments.value("note")) {
        if (auto address = arguments.value("address")) {
            address_.type = VIM_TYPE_NAME;
            // Copies the terminator too, but no more than the field holds. A longer address is cut
            // and left without a terminator, which is why tooLong_ is set for it.
            std::memcpy(address_.value, address->c_str(), std::min(address->size() + 1, sizeof address_.value));
            hasAddress_ = true;
            tooLong_ = address->size() > longestEntryText;
        }
        for (const auto& text : {name_, note_}) tooLong_ = tooLong_ || (text && text->size() > longestEntryText);
    }

    bool tooLong() const { return tooLong_; }
    bool hasName() const { return name_.has_value(); }

    // The descriptors point into this object's own strings and address, so it must outlive the
    // call that uses them. An option that was not given adds no descriptor: an empty result means
    // that there is nothing to set.
    std::vector<VimAttributeDescriptor> descriptors() {
        std::vector<VimAttributeDescriptor> found;
        if (name_) found.push_back({VIM_AB_ATTR_NAME, textSize(*name_), name_->data()});
        // The address goes as a whole VimAddress with its type, while name and note go as plain
        // text.
        if (hasAddress_) found.push_back({VIM_AB_ATTR_ADDRESS, sizeof address_, &address_});
        if (note_) found.push_back({VIM_AB_ATTR_FREE_TEXT, textSize(*note_), note_->data()});
        return found;
    }

private:
    // Counts the terminator: "Ann" has size 4, and an empty text 1.
    static uint32_t textSize(const std::string& text) { return static_cast<uint32_t>(text.size() + 1); }

    std::optional<std::string> name_;
    std::optional<std::string> note_;
    VimAddress address_{};
    bool hasAddress_ = false;
    bool tooLong_ = false;
};

// Checks the whole command line before it opens the book, so a usage error never touches one. The
// book is closed by OpenedBook's destructor on every return after that.
int addEntry(const Arguments& arguments, VimSession* session) {
    const auto& words = arguments.positional();
    // words[0] is the action itself, so "entry add BOOK" makes two words.
    if (words.size() != 2) return usageError("entry add takes an address book");
    EntryAttributes attributes(arguments);
    if (!attributes.hasName()) return usageError("entry add needs --name");
    if (attributes.tooLong()) return usageError("a name, address or note holds at most 1023 characters");
    OpenedBook book(session, words[1]);
    // OpenedBook has already printed why it could not open, so nothing is added here.
    if (!book) return 1;
    std::vector<VimAttributeDescriptor> descriptors = attributes.descriptors();
    VimStatus status = VIMCREATEADDRESSBOOKENTRY(book.get(), VIM_AB_ENTRY_USER,
                                                 static_cast<uint16_t>(descriptors.size()), descriptors.data());
    const std::string name = *arguments.value("name");
    // A name that is taken gets its own message; other refusals go to failedChange, which takes
    // the book because its wording depends on which book refused.
    if (status == VIM_NAME_EXISTS)
        return fail(printable(book.name().c_str()) + " has an entry " + quoted(name) + " already");
    if (status != VIM_SUCCESS) return failedChange("cannot add " + quoted(name), book, status);
    return 0;
}

// NAME picks the entry and --name gives it a new name, so "entry set BOOK Ann --name Anna" renames
// Ann. Only the attributes named by options are passed on.
int setEntry(const Arguments& arguments, VimSession* session) {
    const auto& words = arguments.positional();
    if (words.size() != 3) return usageError("entry set takes an address book and an entry's name");
    EntryAttributes attributes(arguments);
    std::vector<VimAttributeDescriptor> descriptors = attributes.descriptors();
    // Building the descriptors before the length check is harmless, as they are only counted here
    // and not yet handed to a call.
    if (descriptors.empty()) return usageError("entry set needs --name, --address or --note");
    if (attributes.tooLong()) return usageError("a name, address or note holds at most 1023 characters");
    OpenedBook book(session, words[1]);
    if (!book) return 1;
    // The reference says only that the entry is sought by name; the name itself is the next
    // argument, and the 0 beside the kind picks no entry.
    VimStatus status = VIMSETABENTRYATTRIBUTES(book.get(), VimReference{VIM_AB_REFERENCE_BY_NAME, 0}, words[2].c_str(),
                                               static_cast<uint16_t>(descriptors.size()), descriptors.data());
    if (status == VIM_NO_MATCH) return fail("no entry " + quoted(words[2]) + " in " + printable(book.name().c_str()));
    if (status != VIM_SUCCESS) return failedChange("cannot change " + quoted(words[2]), book, status);
    return 0;
}

// Finds the entry by name as setEntry does, and likewise tells a missing entry apart from a
// refused change.
int removeEntry(const Arguments& arguments, VimSession* session) {
    const auto& words = arguments.positional();
    if (words.size() != 3) return usageError("entry remove takes an address book and an entry's name");
    OpenedBook book(session, words[1]);
    if (!book) return 1;
    VimStatus status =
        VIMREMOVEADDRESSBOOKENTRY(book.get(), VimReference{VIM_AB_REFERENCE_BY_NAME, 0}, words[2].c_str());
    if (status == VIM_NO_MATCH) return fail("no entry " + quoted(words[2]) + " in " + printable(book.name().c_str()));
    if (status != VIM_SUCCESS) return failedChange("cannot remove " + quoted(words[2]), book, status);
    return 0;
}

int runEntry(const Arguments& arguments, VimSession* session) {
    const auto& words = arguments.positional();
    // With no words at all the action is empty, matches none of the three and ends in the usage
    // error. The handlers get the arguments unchanged, so the action still counts as their first
    // word.
    const std::string action = words.empty() ? "" : words[0];
    if (action == "add") return addEntry(arguments, session);
    if (action == "set") return setEntry(arguments, session);
    if (action == "remove") return removeEntry(arguments, session);
    return usageError("entry takes add, set or remove");
}

const CommandRegistration registration(
    {"entry",
     "entry add BOOK --name N [--address A] [--note T] | entry set BOOK NAME [--name N] [--address A] [--note T] | "
     "entry remove BOOK NAME",
     "add, change or remove a user of an address book (VIM_PRIVATE: your own)",
     {{"name", true, "N", "the entry's name"},
      {"address", true, "A", "its mail address: a login, login@domain or another address"},
      {"note", true, "T", "a note kept with it"}},
     true,
     runEntry});

}  // namespace
}  // namespace ostrelle
