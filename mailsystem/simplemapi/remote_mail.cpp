#include "remote_mail.h"

#include "failure.h"

#include "ostrelle_version.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstring>
#include <string>

namespace simplemapi {

namespace {

// The folder libsimplemapi.so was loaded from, made absolute by the dynamic loader when it
// loaded it (what $ORIGIN names); empty when it cannot be told.
std::string ownFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&remoteMail), &info) == 0 || info.dli_fname == nullptr) return {};
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (self == nullptr) return {};
    char origin[PATH_MAX] = {};
    int found = dlinfo(self, RTLD_DI_ORIGIN, origin);
    dlclose(self);
    return found == 0 ? std::string(origin) : std::string();
}

bool isOurs(const RemoteMail* table) {
    return table != nullptr && table->interface == remoteMailInterface && table->release != nullptr &&
           std::strcmp(table->release, OSTRELLE_VERSION) == 0 && table->connectImap != nullptr &&
           table->submit != nullptr;
}

const RemoteMail& load() {
    std::string folder = ownFolder();
    if (folder.empty()) fail(MAPI_E_FAILURE);
    void* library = dlopen((folder + "/" + remoteMailLibrary).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) fail(MAPI_E_FAILURE);
    auto entry = reinterpret_cast<RemoteMailEntry>(dlsym(library, remoteMailEntry));
    const RemoteMail* table = entry == nullptr ? nullptr : entry();
    if (!isOurs(table)) {
        dlclose(library);
        fail(MAPI_E_FAILURE);
    }
    return *table;  // the library stays loaded: its code runs as long as the process
}

}  // namespace

const RemoteMail& remoteMail() {
    // Made once; a load that failed is tried again by the next caller.
    static const RemoteMail& table = load();
    return table;
}

}  // namespace simplemapi
