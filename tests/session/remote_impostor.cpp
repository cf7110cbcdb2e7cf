// A remote-mail library Simple MAPI must refuse, built with IMPOSTOR_INTERFACE or
// IMPOSTOR_RELEASE other than its own. Its calls end the process: a logon that made one
// would show that the library was taken.
#include "remote_mail.h"

#include "ostrelle_version.h"

#include <cstdlib>

#ifndef IMPOSTOR_INTERFACE
#define IMPOSTOR_INTERFACE simplemapi::remoteMailInterface
#endif
#ifndef IMPOSTOR_RELEASE
#define IMPOSTOR_RELEASE OSTRELLE_VERSION
#endif

namespace {

std::unique_ptr<simplemapi::ImapConnection> connectImap(const postoffice::RemoteAccount&, const char*) {
    std::abort();
}

void submit(const simplemapi::Submission&, int) { std::abort(); }

const simplemapi::RemoteMail table{IMPOSTOR_INTERFACE, IMPOSTOR_RELEASE, connectImap, submit};

}  // namespace

extern "C" __attribute__((visibility("default"))) const simplemapi::RemoteMail* OstrelleRemoteMail() { return &table; }
