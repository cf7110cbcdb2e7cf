/*
 * Hands one message to an account's submission server through libcurl, in a single blocking
 * transfer. The call builds the recipient list and options, rewinds the message's descriptor and
 * lets libcurl pull the content through a read callback. Failures are reported as MAPI codes, with
 * a refused login and a refused recipient kept apart from the rest.
 */
#include "curl_submission.h"

#include "failure.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace simplemapi {

namespace {

// Seconds to wait for a connection, and for any progress of a reply.
constexpr long kTimeoutSeconds = 30;

struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Feeds libcurl from the descriptor. Returning 0 at the end of the file ends the message; an
// interrupted read is tried again, and other errors abort the transfer so that a cut-off message
// is not taken for a complete one.
size_t readFromFd(char* buffer, size_t size, size_t count, void* fd) {
    for (;;) {
        ssize_t got = ::read(*static_cast<int*>(fd), buffer, size * count);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) return CURL_READFUNC_ABORT;
    }
}

std::string urlOf(const postoffice::ServerUrl& server) {
    std::string host = server.host.find(':') == std::string::npos ? server.host : "[" + server.host + "]";
    return std::string(server.implicitTls ? "smtps://" : "smtp://") + host + ":" + std::to_string(server.port);
}

// Refusals of an address (mailbox unknown, not local, name not allowed).
bool refusesRecipient(long reply) { return reply == 550 || reply == 551 || reply == 553; }

}  // namespace

void submitWithCurl(const Submission& submission, int fd) {
    if (!submission.account.smtp) fail(MAPI_E_FAILURE);
    // A static local is set up once even when threads arrive together. A failure is remembered, so
    // later submissions fail as well.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) fail(MAPI_E_FAILURE);
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) fail(MAPI_E_INSUFFICIENT_MEMORY);
    std::unique_ptr<curl_slist, ListDeleter> recipients;
    for (const std::string& recipient : submission.recipients) {
        curl_slist* grown = curl_slist_append(recipients.get(), ("<" + recipient + ">").c_str());
        if (grown == nullptr) fail(MAPI_E_INSUFFICIENT_MEMORY);
        // Append returns the head of the list, usually the pointer already held. It is released
        // first because reset() would otherwise free the very list it is about to own. If append
        // fails, the old list is still owned and gets freed.
        recipients.release();
        recipients.reset(grown);
    }
    int messageFd = fd;
    std::string url = urlOf(*submission.account.smtp);
    std::string from = "<" + submission.from + ">";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TLS is required, not merely tried: with an smtp URL the transfer fails if STARTTLS does not
    // succeed, before the password is sent.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (submission.account.caFile) curl_easy_setopt(handle, CURLOPT_CAINFO, submission.account.caFile->c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, submission.account.remoteLogin.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, submission.password);
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl copies the string options but not this list, so recipients must live until the
    // transfer is over.
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readFromFd);
    curl_easy_setopt(handle, CURLOPT_READDATA, &messageFd);
    curl_easy_setopt(handle, CURLOPT_CRLF, 1L);  // SMTP lines end in CRLF
    // Keeps libcurl from using signals for its timeouts, which would not suit a process with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kTimeoutSeconds);
    // Together with the next option this gives up when less than one byte per second moves for 30
    // seconds; a slow but moving transfer may take longer.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, kTimeoutSeconds);
    // The descriptor may stand anywhere after earlier use, and reading starts at its position. It
    // must therefore be seekable; a pipe fails here.
    if (::lseek(fd, 0, SEEK_SET) != 0) fail(MAPI_E_FAILURE);
    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) return;
    // Stays 0 when the server never replied, which matches no refusal code. The login result is
    // tested first, so a denied login is never reported as an unknown recipient.
    long reply = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply);
    if (result == CURLE_LOGIN_DENIED) fail(MAPI_E_LOGIN_FAILURE);
    if (refusesRecipient(reply)) fail(MAPI_E_UNKNOWN_RECIPIENT);
    fail(result == CURLE_OUT_OF_MEMORY ? MAPI_E_INSUFFICIENT_MEMORY : MAPI_E_FAILURE);
}

}  // namespace simplemapi
