// ostrelle-po init: creates a post office.
#include "command.h"

#include <cstdio>

namespace po {
namespace {

int initialise(const Arguments& arguments, postoffice::PostOffice& office) {
    std::string domain = arguments.value("domain").value_or(postoffice::defaultDomain);
    if (!postoffice::isValidDomain(domain)) return refuse("not a domain name: " + domain);
    if (office.exists()) return fail("a post office already exists in " + office.folder().string());
    office.init(domain);
    std::printf("post office for %s created in %s\n", domain.c_str(), printable(office.folder().string()).c_str());
    return 0;
}

const CommandRegistration init({"init", "init [--domain DOMAIN]", {"domain"}, {}, 0, false, initialise});

}  // namespace
}  // namespace po
