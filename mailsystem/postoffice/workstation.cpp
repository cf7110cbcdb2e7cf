#include "workstation.h"

namespace postoffice {

namespace {
std::optional<std::string>& current() {
    static std::optional<std::string> login;
    return login;
}
}  // namespace

void setWorkstationUser(const std::string& login) { current() = login; }

std::optional<std::string> workstationUser() { return current(); }

}  // namespace postoffice
