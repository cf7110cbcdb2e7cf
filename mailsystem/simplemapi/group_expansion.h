// Recipients that name a group: a group of the sender's personal address book or of the
// public list stands for its members, groups within groups expanded.
#pragma once

#include "simplemapi.h"

#include "directory.h"
#include "postoffice.h"

#include <optional>
#include <string>
#include <vector>

namespace simplemapi {

class GroupExpansion {
public:
    GroupExpansion(postoffice::PostOffice& office, const postoffice::Account& sender);

    // The addresses of the group's members when the recipient names a group (by an address
    // without '@', or by a name when it has no address), each once, in the order the
    // links were made; none when it names no group. A member user gives its address field,
    // an account of the public list its login; a group met a second time is not followed.
    // Throws Failure(MAPI_E_AMBIGUOUS_RECIPIENT) when the name is also an account's login
    // or display name, or names more than one group; Failure(MAPI_E_UNKNOWN_RECIPIENT)
    // when a member has no address.
    std::optional<std::vector<std::string>> membersOf(const MapiRecipDesc& recipient);

private:
    std::vector<postoffice::DirectoryEntry> groupsNamed(const std::string& name);
    void collect(const postoffice::DirectoryEntry& group, std::vector<int64_t>& followed,
                 std::vector<std::string>& addresses);
    std::string addressOf(const postoffice::DirectoryEntry& member);

    postoffice::PostOffice& office_;
    postoffice::Account sender_;
    std::optional<postoffice::Directory> directory_;
};

}  // namespace simplemapi
