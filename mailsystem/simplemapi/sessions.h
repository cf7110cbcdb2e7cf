// Simple MAPI sessions: one account of the post office, the store of its inbox and a
// private temporary folder, under a handle that fits in 32 bits and
// is never 0 and never given out twice in a process.
#pragma once

#include "secret_text.h"
#include "simplemapi.h"
#include "store.h"
#include "temp_folder.h"

#include "postoffice.h"

#include <memory>
#include <optional>
#include <string>

namespace simplemapi {

struct Session {
    postoffice::PostOffice office;
    postoffice::Account account;
    std::string domain;
    std::unique_ptr<Store> store;
    TempFolder temp;
    // For an account on an IMAP server: its servers, and the password it logged on with,
    // which its submission server takes too.
    std::optional<postoffice::RemoteAccount> remote;
    std::unique_ptr<SecretText> remotePassword;

    Session(postoffice::PostOffice&& office, postoffice::Account account, std::unique_ptr<Store> store);
    // The user's own address: login@domain, or for an account on an IMAP server its remote
    // login when that is an address.
    std::string address() const;
};

// A session for login when password is right for its account: for an account on an IMAP
// server, when the server accepts it. Throws Failure(MAPI_E_LOGIN_FAILURE) otherwise, or
// Failure(MAPI_E_FAILURE) when the server cannot be reached.
std::unique_ptr<Session> openSession(const std::string& login, const char* password);
// Whether login names an account that needs no password. False when it names none, and for
// an account on an IMAP server.
bool needsNoPassword(const std::string& login);

// The open sessions of the process.
LHANDLE addSession(std::unique_ptr<Session> session);
// Null for a handle that names no open session.
Session* findSession(LHANDLE handle);
std::unique_ptr<Session> removeSession(LHANDLE handle);
// The session opened last among those still open; null when none is.
Session* latestSession();

}  // namespace simplemapi
