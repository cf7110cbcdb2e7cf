// ostrelle group create|add|remove|members: groups of an address book. Members are entries
// of the same book, named by their names; `ostrelle send --to GROUP` reaches every member.
//   group create BOOK NAME
//   group add BOOK GROUP MEMBER, group remove BOOK GROUP MEMBER
//   group members BOOK GROUP
#include "address_books.h"
#include "command.h"
#include "printable.h"

#include <cstring>

namespace ostrelle {
namespace {

// The action word is still words[0], so three words mean create, the book and the name: "group
// create Team Staff" arrives as {"create", "Team", "Staff"}. The name is checked before the book
// is opened.
int createGroup(const std::vector<std::string>& words, VimSession* session) {
    if (words.size() != 3) return usageError("group create takes an address book and a name");
    std::string name = words[2];
    if (name.empty() || name.size() > longestEntryText) return usageError("a group's name holds 1 to 1023 characters");
    OpenedBook book(session, words[1]);
    if (!book) return 1;
    // The size passed counts the terminating zero, so a name of 5 characters is given as 6 bytes.
    // name is a local copy and has to outlive the call, because the descriptor only points at it.
    VimAttributeDescriptor attribute{VIM_AB_ATTR_NAME, static_cast<uint32_t>(name.size() + 1), name.data()};
    VimStatus status = VIMCREATEADDRESSBOOKENTRY(book.get(), VIM_AB_ENTRY_GROUP, 1, &attribute);
    if (status == VIM_NAME_EXISTS)
        return fail(printable(book.name().c_str()) + " has an entry " + quoted(name) + " already");
    if (status != VIM_SUCCESS) return failedChange("cannot create the group " + quoted(name), book, status);
    return 0;
}

// Serves both add and remove, told apart by words[0]. Everything but "add" takes the remove
// branch, so runGroup must let no third action through to here.
int changeMember(const std::vector<std::string>& words, VimSession* session) {
    if (words.size() != 4) return usageError("group " + words[0] + " takes an address book, a group and a member");
    const std::string& group = words[2];
    const std::string& memberName = words[3];
    // Bounds the memcpy below, which copies the terminating zero as well: 1023 characters need
    // 1024 bytes of member.value. An empty member name passes this check and is left to the
    // library to judge.
    if (memberName.size() > longestEntryText) return usageError("a member's name holds at most 1023 characters");
    OpenedBook book(session, words[1]);
    if (!book) return 1;
    VimName member{};
    member.type = VIM_TYPE_NAME;
    std::strcpy(member.addressType, VIM_ADDRESS_TYPE_MAPI);
    std::memcpy(member.value, memberName.c_str(), memberName.size() + 1);
    const bool adding = words[0] == "add";
    // The reference only says that the group is looked up by name; the name itself travels as the
    // next argument.
    const VimReference byName{VIM_AB_REFERENCE_BY_NAME, 0};
    VimStatus status = adding ? VIMADDGROUPMEMBER(book.get(), byName, group.c_str(), &member)
                              : VIMREMOVEGROUPMEMBER(book.get(), byName, group.c_str(), &member);
    // This one status stands for a missing group and a missing member alike, so the message names
    // both.
    if (status == VIM_NO_MATCH)
        return fail("no entry " + quoted(group) + " or " + quoted(memberName) + " in " +
                    printable(book.name().c_str()));
    if (status != VIM_SUCCESS)
        return failedChange(std::string(adding ? "cannot add " : "cannot remove ") + quoted(memberName) +
                                 (adding ? " to " : " from ") + quoted(group) + " (is it a group?)",
                             book, status);
    return 0;
}

// Hands each member to printEntry as forEachMember reaches it, so members met before a failure are
// already printed when the error appears.
int listMembers(const std::vector<std::string>& words, VimSession* session) {
    if (words.size() != 3) return usageError("group members takes an address book and a group");
    OpenedBook book(session, words[1]);
    if (!book) return 1;
    VimStatus status = forEachMember(book.get(), words[2], printEntry);
    if (status == VIM_NO_MATCH) return fail("no entry " + quoted(words[2]) + " in " + printable(book.name().c_str()));
    if (status != VIM_SUCCESS)
        return fail("cannot list the members of " + quoted(words[2]) + " (is it a group?)", status);
    return 0;
}

int runGroup(const Arguments& arguments, VimSession* session) {
    const auto& words = arguments.positional();
    // Without any word the action is empty, matches no branch and ends in the usage error, so
    // words[0] is not read from an empty list.
    const std::string action = words.empty() ? "" : words[0];
    if (action == "create") return createGroup(words, session);
    if (action == "add" || action == "remove") return changeMember(words, session);
    if (action == "members") return listMembers(words, session);
    return usageError("group takes create, add, remove or members");
}

// Constructing this object enters the command in the table that main.cpp searches, before main
// starts. The true makes runCommand open a session first, so runGroup is not called with a null
// one.
const CommandRegistration registration(
    {"group",
     "group create BOOK NAME | group add BOOK GROUP MEMBER | group remove BOOK GROUP MEMBER | group members BOOK GROUP",
     "make a group of an address book, change or list its members",
     {},
     true,
     runGroup});

}  // namespace
}  // namespace ostrelle
