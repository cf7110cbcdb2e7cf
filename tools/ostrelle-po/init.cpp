// ostrelle-po init: creates a post office.
#include "command.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace po {
namespace {

// The path must be absolute because it is stored and used later, when the working directory may
// differ. The access test uses the real user id and holds only for the moment it is made.
bool isProgram(const std::string& path) {
    return !path.empty() && path.front() == '/' && ::access(path.c_str(), X_OK) == 0;
}

// Every check comes before office.init, so a refused domain or program path leaves nothing
// created. Arguments that make no sense end with status 2, an existing post office with 1.
int initialise(const Arguments& arguments, postoffice::PostOffice& office) {
    std::string domain = arguments.value("domain").value_or(postoffice::defaultDomain);
    if (!postoffice::isValidDomain(domain)) return refuse("not a domain name: " + domain);
    std::optional<std::string> sendmail = arguments.value("sendmail");
    if (sendmail && !isProgram(*sendmail)) return refuse("--sendmail needs the absolute path of a program");
    if (office.exists()) return fail("a post office already exists in " + office.folder().string());
    office.init(domain);
    // Follows init because the setting belongs to a post office, which has to exist first.
    if (sendmail) office.setSendmail(std::filesystem::path(*sendmail));
    std::printf("post office for %s created in %s\n", domain.c_str(), printable(office.folder().string()).c_str());
    return 0;
}

// ostrelle-po sendmail set PATH | sendmail clear: the way out for local accounts' mail.
int setSendmail(const Arguments& arguments, postoffice::PostOffice& office) {
    const std::string& path = arguments.positional()[0];
    if (!isProgram(path)) return refuse("sendmail set needs the absolute path of a program");
    office.setSendmail(std::filesystem::path(path));
    return 0;
}

int clearSendmail(const Arguments&, postoffice::PostOffice& office) {
    office.setSendmail(std::nullopt);
    return 0;
}

// The false keeps runCommand from calling checkReachable, which would otherwise demand the very
// post office this command is about to create.
const CommandRegistration init({"init", "init [--domain DOMAIN] [--sendmail PATH]", {"domain", "sendmail"}, {}, 0,
                                false, initialise});
const CommandRegistration sendmailSet({"sendmail set", "sendmail set PATH", {}, {}, 1, true, setSendmail});
const CommandRegistration sendmailClear({"sendmail clear", "sendmail clear", {}, {}, 0, true, clearSendmail});

}  // namespace
}  // namespace po
