// The one export of libostrelle-remote.so: its table of calls (remote_mail.h).
#include "curl_submission.h"
#include "etpan_connection.h"
#include "remote_mail.h"

#include "ostrelle_version.h"

namespace simplemapi {
namespace {

std::unique_ptr<ImapConnection> connectImap(const postoffice::RemoteAccount& remote, const char* password) {
    return std::make_unique<EtpanConnection>(remote, password);
}

const RemoteMail table{remoteMailInterface, OSTRELLE_VERSION, connectImap, submitWithCurl};

}  // namespace
}  // namespace simplemapi

extern "C" __attribute__((visibility("default"))) const simplemapi::RemoteMail* OstrelleRemoteMail() {
    return &simplemapi::table;
}
