// The workstation's user: the account of the latest successful Simple MAPI logon made by the
// calling thread, which a mail-manager logon on the same thread joins.
#pragma once

#include <optional>
#include <string>

namespace postoffice {

void setWorkstationUser(const std::string& login);
std::optional<std::string> workstationUser();

}  // namespace postoffice
