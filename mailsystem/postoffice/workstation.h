// The workstation's user: the account of the latest successful Simple MAPI logon in this
// process, which the mail manager joins.
#pragma once

#include <optional>
#include <string>

namespace postoffice {

void setWorkstationUser(const std::string& login);
std::optional<std::string> workstationUser();

}  // namespace postoffice
