/*
 * Turns a recipient that names a group into a flat list of addresses. membersOf picks the name,
 * has groupsNamed search both books, refuses ambiguous names and lets collect walk the members,
 * with addressOf supplying each address. The directory is created at the first search and kept,
 * and collect and addressOf rely on that search having come first.
 */
#include "group_expansion.h"

#include "failure.h"
#include "letter_case.h"

#include <algorithm>
#include <string_view>

namespace simplemapi {

namespace {

using postoffice::sameIgnoringCase;

bool isEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// The text that may name a group: an address without '@', else the name of a recipient
// that has no address.
std::optional<std::string> groupNameOf(const MapiRecipDesc& recipient) {
    if (!isEmpty(recipient.lpszAddress)) {
        std::string_view address = recipient.lpszAddress;
        // A ':' rules out a group as well, and the recipient's name is not tried once there is an
        // address.
        if (address.find('@') != std::string_view::npos || address.find(':') != std::string_view::npos)
            return std::nullopt;
        return std::string(address);
    }
    if (!isEmpty(recipient.lpszName)) return std::string(recipient.lpszName);
    return std::nullopt;
}

// Cuts at the first zero byte: "ab\0cd" gives "ab", and data without one is kept whole.
std::string textOf(const postoffice::FieldData& data) {
    std::string text(data.begin(), data.end());
    return text.substr(0, text.find('\0'));
}

}  // namespace

// The office is held by reference and must outlive this object; the sender is copied.
GroupExpansion::GroupExpansion(postoffice::PostOffice& office, const postoffice::Account& sender)
    : office_(office), sender_(sender) {}

std::vector<postoffice::DirectoryEntry> GroupExpansion::groupsNamed(const std::string& name) {
    if (!directory_) directory_.emplace(office_);
    std::vector<postoffice::DirectoryEntry> named;
    for (const postoffice::Book& book : {directory_->personalBook(sender_.id), directory_->publicBook()})
        for (postoffice::DirectoryEntry& group : directory_->groups(book))
            if (sameIgnoringCase(group.name, name)) named.push_back(std::move(group));
    return named;
}

std::optional<std::vector<std::string>> GroupExpansion::membersOf(const MapiRecipDesc& recipient) {
    std::optional<std::string> name = groupNameOf(recipient);
    if (!name) return std::nullopt;
    std::vector<postoffice::DirectoryEntry> groups = groupsNamed(*name);
    // Comes before the account checks, so a name that only an account bears is no error here.
    if (groups.empty()) return std::nullopt;
    // Two groups also means one in each book, or names that differ only in case.
    if (groups.size() > 1 || office_.accounts().find(*name)) fail(MAPI_E_AMBIGUOUS_RECIPIENT);
    for (const postoffice::Account& account : office_.accounts().list())
        if (sameIgnoringCase(account.displayName, *name)) fail(MAPI_E_AMBIGUOUS_RECIPIENT);
    std::vector<int64_t> followed;
    std::vector<std::string> addresses;
    // A group without members gives an empty list, not the nullopt that means no group.
    collect(groups.front(), followed, addresses);
    return addresses;
}

void GroupExpansion::collect(const postoffice::DirectoryEntry& group, std::vector<int64_t>& followed,
                             std::vector<std::string>& addresses) {
    if (std::find(followed.begin(), followed.end(), group.ref.id) != followed.end()) return;
    // Noted before its members are visited, so a cycle ends: if group 1 holds 2 and 2 holds 1, the
    // second visit to 1 returns at once.
    followed.push_back(group.ref.id);
    for (const postoffice::DirectoryEntry& member : directory_->members(group.ref.id)) {
        if (member.isGroup) {
            collect(member, followed, addresses);
            continue;
        }
        std::string address = addressOf(member);
        // The comparison is exact, so addresses that differ in case both stay.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(std::move(address));
    }
}

std::string GroupExpansion::addressOf(const postoffice::DirectoryEntry& member) {
    if (member.ref.source == postoffice::EntrySource::account) {
        auto account = office_.accounts().findById(member.ref.id);
        // Failing throws, so one member without an address ends the whole expansion and no partial
        // list is returned.
        if (!account) fail(MAPI_E_UNKNOWN_RECIPIENT);
        return account->login;
    }
    postoffice::Fields fields = directory_->fields(member.ref);
    auto address = fields.find(postoffice::directoryAddressField);
    if (address == fields.end() || textOf(address->second).empty()) fail(MAPI_E_UNKNOWN_RECIPIENT);
    return textOf(address->second);
}

}  // namespace simplemapi
