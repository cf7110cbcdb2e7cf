// The remote-mail library, libostrelle-remote.so: the IMAP connection (libetpan, GnuTLS)
// and the SMTP submission (libcurl) that only accounts on a server use. Simple MAPI loads
// it the first time such an account logs on or sends, so that a process of a local account
// never maps those libraries nor pays for relocating them at start.
//
// The library lies beside libsimplemapi.so (never a folder the environment names) and
// exports one C function, OstrelleRemoteMail, giving the table below. The table's calls
// take C++ types and throw Failure, so the library must come from the same build: a table
// of another interface number or another release is refused.
#pragma once

#include "imap_connection.h"
#include "smtp_submission.h"

#include "remote_accounts.h"

#include <cstdint>
#include <memory>

namespace simplemapi {

// Raised whenever the table or the classes it passes change.
inline constexpr uint32_t remoteMailInterface = 1;
inline constexpr const char* remoteMailLibrary = "libostrelle-remote.so";
inline constexpr const char* remoteMailEntry = "OstrelleRemoteMail";

struct RemoteMail {
    uint32_t interface;
    const char* release;  // OSTRELLE_VERSION of the library's build
    // Connects, logs in as remote.remoteLogin with password and selects INBOX.
    std::unique_ptr<ImapConnection> (*connectImap)(const postoffice::RemoteAccount& remote, const char* password);
    // Sends the message in fd as smtp_submission.h says.
    void (*submit)(const Submission& submission, int fd);
};

using RemoteMailEntry = const RemoteMail* (*)();

// The library's table, loaded on first use and kept for the life of the process. Throws
// Failure(MAPI_E_FAILURE), as for a server that cannot be reached, when the library is
// missing, cannot be loaded or is refused.
const RemoteMail& remoteMail();

}  // namespace simplemapi
