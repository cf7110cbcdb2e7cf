/*
 * Speaks IMAP over one libetpan session, with INBOX as its mailbox. Construction connects, checks
 * the server's certificate, logs in and selects; later operations list, read, flag and remove
 * messages by UID. An operation builds a UID set and a fetch or store structure, announces the
 * command to the hook, runs it and has the result code turned into a MAPI failure where needed. A
 * shared broken mark records that the connection is no longer usable: later operations then refuse
 * at once and no logout is sent.
 */
#include "etpan_connection.h"

#include "failure.h"
#include "mailhooks.h"
#include "peer_certificate.h"

#include <libetpan/libetpan.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <functional>
#include <memory>
#include <utility>

namespace simplemapi {

namespace {

// A write to a connection the server closed raises SIGPIPE, which would end the whole
// process: this thread holds it back while it talks to the server and takes away one that
// came meanwhile, leaving the process's signal handling as it was.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        // Noted before blocking: a SIGPIPE that was already pending belongs to someone else and
        // must still be pending afterwards.
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &saved_);
    }
    ~SigpipeHeld() {
        // The zero timeout makes this a poll that takes a pending SIGPIPE or returns at once,
        // repeated only when interrupted. It has to come before the mask is restored, or the
        // signal would be delivered at that moment.
        if (!wasPending_) {
            const struct timespec now {};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_;
    sigset_t saved_;
    bool wasPending_ = false;
};

// A libetpan structure freed with its own function; a null one (libetpan out of memory) is
// refused when made.
}  // namespace

// Owns the libetpan handle. It is a member of the connection, so it is freed even when the
// connection's constructor throws and the connection's own destructor does not run.
struct EtpanConnection::Session {
    mailimap* imap = mailimap_new(0, nullptr);
    ~Session() {
        SigpipeHeld held;  // closing says goodbye to the server, which may be gone
        if (imap != nullptr) mailimap_free(imap);
    }
};

namespace {

template <typename Item>
using Owned = std::unique_ptr<Item, void (*)(Item*)>;

template <typename Item>
Owned<Item> owned(Item* item, void (*free)(Item*)) {
    if (item == nullptr) fail(MAPI_E_INSUFFICIENT_MEMORY);
    return Owned<Item>(item, free);
}

using Set = Owned<mailimap_set>;
using FetchType = Owned<mailimap_fetch_type>;

// Joins runs of consecutive UIDs into intervals to keep the command short: 4, 5, 6, 9 becomes 4:6
// and 9. Unsorted or repeated UIDs still work but give more intervals.
Set setOf(const std::vector<uint32_t>& uids) {
    Set set = owned(mailimap_set_new_empty(), mailimap_set_free);
    for (size_t i = 0; i < uids.size();) {
        size_t last = i;
        while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
        if (mailimap_set_add_interval(set.get(), uids[i], uids[last]) != MAILIMAP_NO_ERROR)
            fail(MAPI_E_INSUFFICIENT_MEMORY);
        i = last + 1;
    }
    return set;
}

// Takes ownership of the attributes. Each passes to the list once it is added; one that could not
// be added is still ours and is freed here. A null attribute means libetpan ran out of memory.
FetchType fetchTypeOf(std::initializer_list<mailimap_fetch_att*> attributes) {
    FetchType type = owned(mailimap_fetch_type_new_fetch_att_list_empty(), mailimap_fetch_type_free);
    for (mailimap_fetch_att* attribute : attributes) {
        if (attribute == nullptr || mailimap_fetch_type_new_fetch_att_list_add(type.get(), attribute) != MAILIMAP_NO_ERROR) {
            if (attribute != nullptr) mailimap_fetch_att_free(attribute);
            fail(MAPI_E_INSUFFICIENT_MEMORY);
        }
    }
    return type;
}

// What a fetch answered for one message.
struct FetchedMessage {
    // Stays 0 when the answer named no UID; 0 is never a valid UID in IMAP.
    uint32_t uid = 0;
    bool seen = false;
    // This pointer and the next point into the fetch result, so they are valid only while the
    // FetchResult lives.
    const mailimap_date_time* arrived = nullptr;
    const mailimap_msg_att_body_section* section = nullptr;
};

bool hasSeenFlag(const mailimap_msg_att_dynamic* flags) {
    if (flags == nullptr || flags->att_list == nullptr) return false;
    for (clistiter* at = clist_begin(flags->att_list); at != nullptr; at = clist_next(at)) {
        auto* flag = static_cast<mailimap_flag_fetch*>(clist_content(at));
        if (flag->fl_type == MAILIMAP_FLAG_FETCH_OTHER && flag->fl_flag != nullptr &&
            flag->fl_flag->fl_type == MAILIMAP_FLAG_SEEN)
            return true;
    }
    return false;
}

// Gathers the items of one answer in whatever order the server sent them. Flags arrive as a
// dynamic item; UID, date and body section arrive as static ones.
FetchedMessage fetchedMessage(const mailimap_msg_att* message) {
    FetchedMessage fetched;
    for (clistiter* at = clist_begin(message->att_list); at != nullptr; at = clist_next(at)) {
        auto* item = static_cast<mailimap_msg_att_item*>(clist_content(at));
        if (item->att_type == MAILIMAP_MSG_ATT_ITEM_DYNAMIC) {
            fetched.seen = hasSeenFlag(item->att_data.att_dyn);
            continue;
        }
        if (item->att_type != MAILIMAP_MSG_ATT_ITEM_STATIC) continue;
        const mailimap_msg_att_static* value = item->att_data.att_static;
        if (value->att_type == MAILIMAP_MSG_ATT_UID) fetched.uid = value->att_data.att_uid;
        if (value->att_type == MAILIMAP_MSG_ATT_INTERNALDATE) fetched.arrived = value->att_data.att_internal_date;
        if (value->att_type == MAILIMAP_MSG_ATT_BODY_SECTION) fetched.section = value->att_data.att_body_section;
    }
    return fetched;
}

// The zone is written as in the date, +HHMM as a number.
std::time_t secondsOf(const mailimap_date_time* date) {
    if (date == nullptr) return 0;
    struct tm broken {};
    broken.tm_year = date->dt_year - 1900;
    broken.tm_mon = date->dt_month - 1;
    broken.tm_mday = date->dt_day;
    broken.tm_hour = date->dt_hour;
    broken.tm_min = date->dt_min;
    broken.tm_sec = date->dt_sec;
    // The sign is set aside so that hours and minutes split cleanly: +0130 arrives as 130, giving
    // 1 * 3600 + 30 * 60 = 5400 seconds.
    int zone = date->dt_zone < 0 ? -date->dt_zone : date->dt_zone;
    long offset = (zone / 100) * 3600L + (zone % 100) * 60L;
    // timegm reads the fields as UTC, so the zone is taken off afterwards: 12:00 +0130 is 10:30
    // UTC, and 12:00 -0500 is 17:00 UTC.
    return ::timegm(&broken) - (date->dt_zone < 0 ? -offset : offset);
}

// Owns the list a fetch fills in through out(), and frees it also when the check of the result
// throws. A fetch that leaves the list null is visited as having no messages.
class FetchResult {
public:
    ~FetchResult() {
        if (list_ != nullptr) mailimap_fetch_list_free(list_);
    }
    clist** out() { return &list_; }
    void forEach(const std::function<void(const FetchedMessage&)>& visit) const {
        if (list_ == nullptr) return;
        for (clistiter* at = clist_begin(list_); at != nullptr; at = clist_next(at))
            visit(fetchedMessage(static_cast<mailimap_msg_att*>(clist_content(at))));
    }

private:
    clist* list_ = nullptr;
};

// Called by libetpan while TLS is being set up, to name the wanted host to the server. The host is
// the string local to connect(), which outlives the call.
void setServerName(mailstream_ssl_context* context, void* host) {
    mailstream_ssl_set_server_name(context, static_cast<std::string*>(host)->data());
}

// Copies the certificates the server presented, in DER form, and frees libetpan's list. The chain
// is empty when there is no stream or no certificate.
std::vector<std::string> peerChain(mailstream* stream) {
    std::vector<std::string> chain;
    carray* certificates = stream == nullptr ? nullptr : mailstream_get_certificate_chain(stream);
    if (certificates == nullptr) return chain;
    for (unsigned i = 0; i < carray_count(certificates); ++i) {
        auto* der = static_cast<MMAPString*>(carray_get(certificates, i));
        chain.emplace_back(der->str, der->len);
    }
    mailstream_certificate_chain_free(certificates);
    return chain;
}

// A successful connect reports the kind of greeting instead of plain success, so check() would
// wrongly take it for a failure.
bool isConnected(int result) {
    return result == MAILIMAP_NO_ERROR || result == MAILIMAP_NO_ERROR_AUTHENTICATED ||
           result == MAILIMAP_NO_ERROR_NON_AUTHENTICATED;
}

}  // namespace

EtpanConnection::EtpanConnection(const postoffice::RemoteAccount& remote, const char* password)
    : session_(std::make_unique<Session>()) {
    if (session_->imap == nullptr) fail(MAPI_E_INSUFFICIENT_MEMORY);
    mailimap_set_timeout(session_->imap, timeoutSeconds);
    // Declared after the session exists and covering all three steps, whose order is fixed: login
    // needs a checked connection, and select needs a login.
    SigpipeHeld held;
    connect(remote);
    login(remote.remoteLogin, password);
    select();
}

EtpanConnection::~EtpanConnection() {
    // On a broken connection a logout could only fail or wait for the timeout. The session is
    // freed after this body either way.
    if (broken_) return;
    SigpipeHeld held;
    mailimap_logout(session_->imap);
}

// Called just before a command is issued. When the hook returns a fault code, the command is not
// issued and the connection counts as broken, as if the server had failed.
void EtpanConnection::sent(const char* command) {
    if (std::optional<uint32_t> fault = mailhooks::enter("IMAP", {}, command)) {
        broken_ = true;
        fail(*fault);
    }
}

// Errors of the stream, of TLS or of parsing leave the two sides out of step, so they mark the
// connection broken. Other errors, such as a refused fetch, only fail the call, and the connection
// can be used again.
void EtpanConnection::check(int result) {
    if (result == MAILIMAP_NO_ERROR) return;
    if (result == MAILIMAP_ERROR_STREAM || result == MAILIMAP_ERROR_PARSE || result == MAILIMAP_ERROR_BAD_STATE ||
        result == MAILIMAP_ERROR_SSL || result == MAILIMAP_ERROR_STARTTLS)
        broken_ = true;
    fail(result == MAILIMAP_ERROR_MEMORY ? MAPI_E_INSUFFICIENT_MEMORY : MAPI_E_FAILURE);
}

void EtpanConnection::connect(const postoffice::RemoteAccount& remote) {
    mailimap* imap = session_->imap;
    std::string host = remote.imap.host;
    sent("CONNECT");
    int result = remote.imap.implicitTls
                     ? mailimap_ssl_connect_with_callback(imap, host.c_str(), remote.imap.port, setServerName, &host)
                     : mailimap_socket_connect(imap, host.c_str(), remote.imap.port);
    if (!isConnected(result)) {
        broken_ = true;
        fail(MAPI_E_FAILURE);
    }
    // The plain connection is upgraded before anything else, and a failed upgrade ends the
    // attempt; there is no going on without TLS.
    if (!remote.imap.implicitTls) {
        sent("STARTTLS");
        if (mailimap_socket_starttls_with_callback(imap, setServerName, &host) != MAILIMAP_NO_ERROR) {
            broken_ = true;
            fail(MAPI_E_FAILURE);
        }
    }
    // Has to stay between TLS setup and login: the password must not go to a server whose
    // certificate was not accepted.
    if (!isTrustedPeer(peerChain(imap->imap_stream), host, remote.caFile)) {
        broken_ = true;
        fail(MAPI_E_FAILURE);
    }
}

void EtpanConnection::login(const std::string& user, const char* password) {
    sent("LOGIN");
    int result = mailimap_login(session_->imap, user.c_str(), password);
    // Kept apart from check() so that the caller can tell a wrong name or password from a failing
    // server.
    if (result == MAILIMAP_ERROR_LOGIN) {
        broken_ = true;
        fail(MAPI_E_LOGIN_FAILURE);
    }
    check(result);
}

void EtpanConnection::select() {
    sent("SELECT");
    check(mailimap_select(session_->imap, "INBOX"));
    const mailimap_selection_info* selected = session_->imap->imap_selection_info;
    if (selected == nullptr) {
        broken_ = true;
        fail(MAPI_E_FAILURE);
    }
    // UIDs name the same messages only as long as this value stays the same, so it is read again
    // at each select.
    uidValidity_ = selected->sel_uidvalidity;
}

std::vector<ImapMessage> EtpanConnection::list(uint32_t firstUid) {
    if (broken_) fail(MAPI_E_FAILURE);
    SigpipeHeld held;
    // Selecting again brings the message count and the UID validity up to date before they are
    // used.
    select();
    std::vector<ImapMessage> messages;
    // An empty mailbox has nothing to fetch. The selection info cannot be null here, since
    // select() fails in that case.
    if (session_->imap->imap_selection_info->sel_exists == 0) return messages;
    // An upper end of 0 stands for "*", the last message, so the set reads firstUid:*.
    Set all = owned(mailimap_set_new_interval(firstUid, 0), mailimap_set_free);
    FetchType type = fetchTypeOf(
        {mailimap_fetch_att_new_uid(), mailimap_fetch_att_new_flags(), mailimap_fetch_att_new_internaldate()});
    FetchResult result;
    sent("UID FETCH");
    check(mailimap_uid_fetch(session_->imap, all.get(), type.get(), result.out()));
    result.forEach([&](const FetchedMessage& fetched) {
        // "N:*" names the last message also when its UID is below N.
        if (fetched.uid >= firstUid && fetched.uid != 0)
            messages.push_back(ImapMessage{fetched.uid, fetched.seen, secondsOf(fetched.arrived)});
    });
    return messages;
}

// Reads with PEEK, so the messages do not become seen. UIDs that no longer exist are simply absent
// from the answer: the result can be shorter than uids, and its order is the server's, so callers
// must match by UID.
std::vector<ImapHeader> EtpanConnection::headers(const std::vector<uint32_t>& uids) {
    if (broken_) fail(MAPI_E_FAILURE);
    std::vector<ImapHeader> headers;
    // Returns before a set is built, because a fetch needs at least one UID.
    if (uids.empty()) return headers;
    SigpipeHeld held;
    Set set = setOf(uids);
    FetchType type = fetchTypeOf(
        {mailimap_fetch_att_new_uid(), mailimap_fetch_att_new_body_peek_section(mailimap_section_new_header())});
    FetchResult result;
    sent("UID FETCH");
    check(mailimap_uid_fetch(session_->imap, set.get(), type.get(), result.out()));
    result.forEach([&](const FetchedMessage& fetched) {
        if (fetched.uid == 0 || fetched.section == nullptr) return;
        const char* text = fetched.section->sec_body_part;
        headers.push_back(ImapHeader{fetched.uid, text == nullptr ? std::string()
                                                                  : std::string(text, fetched.section->sec_length)});
    });
    return headers;
}

// Reads the message in pieces and passes each to write as it comes, so the whole is never held in
// memory here. PEEK leaves the seen flag alone. False means that the first piece found no such
// message, and nothing was written.
bool EtpanConnection::fetchWhole(uint32_t uid, const std::function<void(std::string_view)>& write) {
    if (broken_) fail(MAPI_E_FAILURE);
    SigpipeHeld held;
    Set set = setOf({uid});
    // A piece shorter than asked for is the last. With a piece size of 1000, a message of 2500
    // bytes is read at offsets 0, 1000 and 2000, the last giving 500; one of exactly 2000 needs a
    // third read, which gives 0.
    for (uint32_t offset = 0;; offset += wholeReadPiece) {
        FetchType type = fetchTypeOf({mailimap_fetch_att_new_uid(),
                                      mailimap_fetch_att_new_body_peek_section_partial(mailimap_section_new(nullptr),
                                                                                       offset, wholeReadPiece)});
        FetchResult result;
        sent("UID FETCH");
        check(mailimap_uid_fetch(session_->imap, set.get(), type.get(), result.out()));
        bool found = false;
        size_t length = 0;
        result.forEach([&](const FetchedMessage& fetched) {
            // Servers may send answers about other messages at any time, such as changed flags, so
            // only the asked UID with a body section counts.
            if (fetched.uid != uid || fetched.section == nullptr) return;
            found = true;
            length = fetched.section->sec_body_part == nullptr ? 0 : fetched.section->sec_length;
            write(std::string_view(fetched.section->sec_body_part, length));
        });
        if (!found) return offset != 0;
        if (length < wholeReadPiece) return true;
    }
}

// Takes ownership of flag, which may be null when libetpan ran out of memory. The caller must hold
// SIGPIPE back and have checked that the connection is usable.
void EtpanConnection::addFlag(uint32_t uid, mailimap_flag* flag) {
    Owned<mailimap_flag> added = owned(flag, mailimap_flag_free);
    Owned<mailimap_flag_list> flags = owned(mailimap_flag_list_new_empty(), mailimap_flag_list_free);
    if (mailimap_flag_list_add(flags.get(), added.get()) != MAILIMAP_NO_ERROR) fail(MAPI_E_INSUFFICIENT_MEMORY);
    // The list now owns the flag, and further down the store structure owns the list. Each is
    // released only after its new owner has it, so a failure in between frees everything once.
    added.release();
    Owned<mailimap_store_att_flags> store =
        owned(mailimap_store_att_flags_new_add_flags_silent(flags.get()), mailimap_store_att_flags_free);
    flags.release();
    Set set = setOf({uid});
    sent("UID STORE");
    check(mailimap_uid_store(session_->imap, set.get(), store.get()));
}

void EtpanConnection::markSeen(uint32_t uid) {
    if (broken_) fail(MAPI_E_FAILURE);
    SigpipeHeld held;
    addFlag(uid, mailimap_flag_new_seen());
}

// A fetch of an unknown UID succeeds with no answer in IMAP, so existence is judged by whether the
// UID comes back.
bool EtpanConnection::exists(uint32_t uid) {
    Set set = setOf({uid});
    FetchType type = fetchTypeOf({mailimap_fetch_att_new_uid()});
    FetchResult result;
    sent("UID FETCH");
    check(mailimap_uid_fetch(session_->imap, set.get(), type.get(), result.out()));
    bool found = false;
    result.forEach([&](const FetchedMessage& fetched) { found = found || fetched.uid == uid; });
    return found;
}

// Asks the server for its capabilities only when the session does not know them yet. The returned
// copy is freed at once, since the test below reads what the session itself keeps.
bool EtpanConnection::hasUidplus() {
    if (session_->imap->imap_connection_info == nullptr ||
        session_->imap->imap_connection_info->imap_capability == nullptr) {
        mailimap_capability_data* capabilities = nullptr;
        sent("CAPABILITY");
        check(mailimap_capability(session_->imap, &capabilities));
        mailimap_capability_data_free(capabilities);
    }
    return mailimap_has_uidplus(session_->imap) != 0;
}

bool EtpanConnection::remove(uint32_t uid) {
    if (broken_) fail(MAPI_E_FAILURE);
    SigpipeHeld held;
    // Without UID EXPUNGE, an expunge would also remove what another client flagged.
    if (!hasUidplus()) fail(MAPI_E_FAILURE);
    // Tells a message that is already gone apart from a failure, since storing a flag on an
    // unknown UID would not report it.
    if (!exists(uid)) return false;
    // The flag must be set first: UID EXPUNGE removes only messages that are in the set and also
    // flagged as deleted.
    addFlag(uid, mailimap_flag_new_deleted());
    Set set = setOf({uid});
    sent("UID EXPUNGE");
    check(mailimap_uid_expunge(session_->imap, set.get()));
    return true;
}

}  // namespace simplemapi
