// ostrelle-po group ...: the groups of the public address list, which only the
// administrator keeps (sessions read them and send to them). Members are accounts, by
// login, or other groups of the public list; the accounts' own entries stay as the
// accounts make them.
#include "command.h"
#include "directory.h"
#include "letter_case.h"

#include <cstdio>

namespace po {
namespace {

// The longest name a VIM client reads whole (a VimName's value, its terminator not counted).
constexpr size_t longestGroupName = 1023;

postoffice::FieldData textData(const std::string& text) {
    return postoffice::FieldData(text.c_str(), text.c_str() + text.size() + 1);
}

std::string textOf(const postoffice::FieldData& data) {
    std::string text(data.begin(), data.end());
    return text.substr(0, text.find('\0'));
}

// The public group of that name, ignoring the case of A to Z.
std::optional<postoffice::DirectoryEntry> publicGroup(postoffice::Directory& directory, const std::string& name) {
    for (postoffice::DirectoryEntry& group : directory.groups(directory.publicBook()))
        if (postoffice::sameIgnoringCase(group.name, name)) return group;
    return std::nullopt;
}

bool hasControlCharacters(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

// A group's name must tell it apart from every account and entry a sender could mean.
int addGroup(const Arguments& arguments, postoffice::PostOffice& office) {
    const std::string& name = arguments.positional()[0];
    if (name.empty() || name.size() > longestGroupName || hasControlCharacters(name) ||
        name.find('@') != std::string::npos)
        return refuse("bad group name: 1 to " + std::to_string(longestGroupName) +
                      " bytes, no control characters, no '@'");
    if (office.accounts().find(name)) return fail("\"" + name + "\" is the login of an account");
    postoffice::Directory directory(office);
    const postoffice::Book book = directory.publicBook();
    for (const postoffice::DirectoryEntry& entry : directory.entries(book))
        if (postoffice::sameIgnoringCase(entry.name, name))
            return fail("the public list already has an entry \"" + entry.name + "\"");
    directory.create(book.id, true, {{postoffice::directoryNameField, textData(name)}});
    return 0;
}

// A login names an account's entry; otherwise the name of another public group.
std::optional<postoffice::EntryRef> memberNamed(postoffice::PostOffice& office, postoffice::Directory& directory,
                                                const std::string& name) {
    if (auto account = office.accounts().find(name))
        return postoffice::EntryRef{postoffice::EntrySource::account, account->id};
    if (auto group = publicGroup(directory, name)) return group->ref;
    return std::nullopt;
}

int changeMember(const Arguments& arguments, postoffice::PostOffice& office, bool adding) {
    const std::string& groupName = arguments.positional()[0];
    const std::string& memberName = arguments.positional()[1];
    postoffice::Directory directory(office);
    auto group = publicGroup(directory, groupName);
    if (!group) return fail("no group \"" + groupName + "\" in the public list (see ostrelle-po group list)");
    auto member = memberNamed(office, directory, memberName);
    if (!member) return fail("no account or public group \"" + memberName + "\"");
    const std::vector<postoffice::EntryRef> changed{*member};
    postoffice::LinkOutcome outcome = adding ? directory.updateLinks(group->ref.id, {}, changed)
                                             : directory.updateLinks(group->ref.id, changed, {});
    if (outcome == postoffice::LinkOutcome::otherBook) return fail("a group cannot be a member of itself");
    if (outcome != postoffice::LinkOutcome::done) return fail("the group changed meanwhile; try again");
    return 0;
}

int addMember(const Arguments& arguments, postoffice::PostOffice& office) {
    return changeMember(arguments, office, true);
}
int removeMember(const Arguments& arguments, postoffice::PostOffice& office) {
    return changeMember(arguments, office, false);
}

void printMember(postoffice::PostOffice& office, postoffice::Directory& directory,
                 const postoffice::DirectoryEntry& member) {
    if (member.isGroup) {
        std::printf("group\t%s\n", printable(member.name).c_str());
        return;
    }
    std::string address;
    if (member.ref.source == postoffice::EntrySource::account) {
        if (auto account = office.accounts().findById(member.ref.id)) address = account->login;
    } else {
        postoffice::Fields fields = directory.fields(member.ref);
        if (auto found = fields.find(postoffice::directoryAddressField); found != fields.end())
            address = textOf(found->second);
    }
    std::printf("user\t%s\t%s\n", printable(address).c_str(), printable(member.name).c_str());
}

// Without a name: every public group and its number of members; with one: its members.
int listGroups(const Arguments& arguments, postoffice::PostOffice& office) {
    postoffice::Directory directory(office);
    if (arguments.positional().empty()) {
        for (const postoffice::DirectoryEntry& entry : directory.entries(directory.publicBook()))
            if (entry.isGroup)
                std::printf("%s\t%zu members\n", printable(entry.name).c_str(), directory.members(entry.ref.id).size());
        return 0;
    }
    const std::string& name = arguments.positional()[0];
    auto group = publicGroup(directory, name);
    if (!group) return fail("no group \"" + name + "\" in the public list");
    for (const postoffice::DirectoryEntry& member : directory.members(group->ref.id))
        printMember(office, directory, member);
    return 0;
}

const CommandRegistration add({"group add", "group add NAME", {}, {}, 1, true, addGroup});
const CommandRegistration memberAdd(
    {"group member add", "group member add GROUP LOGIN   (LOGIN: an account, or another group)", {}, {}, 2, true,
     addMember});
const CommandRegistration memberRemove(
    {"group member remove", "group member remove GROUP LOGIN", {}, {}, 2, true, removeMember});
const CommandRegistration list({"group list", "group list [GROUP]", {}, {}, 0, true, listGroups, 1});

}  // namespace
}  // namespace po
