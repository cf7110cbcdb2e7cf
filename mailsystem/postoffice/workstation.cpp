#include "workstation.h"

namespace postoffice {

namespace {
// One per thread: a logon in another thread never decides whom this thread's mail-manager
// logon joins.
std::optional<std::string>& current() {
    thread_local std::optional<std::string> login;
    return login;
}
}  // namespace

void setWorkstationUser(const std::string& login) { current() = login; }

std::optional<std::string> workstationUser() { return current(); }

}  // namespace postoffice
