// MAPISendMail: builds the message once, then delivers it to every recipient's mailbox
// and hands it to the sender's submission server for the others, or does neither.
#include "attachment_places.h"
#include "boundary.h"
#include "delivery.h"
#include "mailhooks.h"
#include "mime_builder.h"
#include "recipients.h"
#include "remote_mail.h"
#include "send_confirmation.h"
#include "outside_recipients.h"
#include "send_session.h"
#include "sendmail_handoff.h"
#include "simplemapi.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

namespace simplemapi {
namespace {

struct OpenAttachment {
    files::UniqueFd file;
    std::string shownName;
};

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opened without blocking (a FIFO would wait for a writer) and accepted only as a
// regular file.
files::UniqueFd openAttachmentFile(const char* path) {
    if (path == nullptr || *path == '\0') fail(MAPI_E_ATTACHMENT_NOT_FOUND);
    files::UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) fail(errno == ENOENT || errno == ENOTDIR ? MAPI_E_ATTACHMENT_NOT_FOUND : MAPI_E_ATTACHMENT_OPEN_FAILURE);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) fail(MAPI_E_ATTACHMENT_OPEN_FAILURE);
    ::fcntl(fd.get(), F_SETFL, 0);
    return fd;
}

std::vector<OpenAttachment> openAttachments(const MapiMessage& message) {
    if (message.nFileCount != 0 && message.lpFiles == nullptr) fail(MAPI_E_FAILURE);
    std::vector<OpenAttachment> attachments;
    for (ULONG i = 0; i < message.nFileCount; ++i) {
        const MapiFileDesc& entry = message.lpFiles[i];
        files::UniqueFd fd = openAttachmentFile(entry.lpszPathName);
        std::string shown = entry.lpszFileName != nullptr && *entry.lpszFileName != '\0' ? entry.lpszFileName
                                                                                          : baseName(entry.lpszPathName);
        attachments.push_back(OpenAttachment{std::move(fd), std::move(shown)});
    }
    return attachments;
}

std::string textOrEmpty(const char* text) { return text == nullptr ? std::string() : std::string(text); }

OutgoingAddress addressOf(const postoffice::Account& account, const std::string& domain) {
    return OutgoingAddress{account.displayName, account.login + "@" + domain};
}

// Who a message goes to: accounts with a mailbox in the post office, and the addresses it
// hands to the sender's submission server.
struct Destinations {
    std::vector<ResolvedRecipient> local;
    std::vector<OutsideRecipient> outside;
    // How the outside ones are reached: the sender's submission server, or sendmail.
    bool submissionServer = false;
    std::optional<std::filesystem::path> sendmail;
};

// Outside addresses are split off before the post office's own recipients are resolved;
// accounts on an IMAP server then join them. Throws Failure(MAPI_E_UNKNOWN_RECIPIENT)
// for mail that would have to leave when there is no way out (a submission server of the
// sender's, or the post office's sendmail for a local sender), or for an account on a
// server that has no address.
Destinations destinationsOf(Session& session, const MapiMessage& message) {
    if (message.nRecipCount != 0 && message.lpRecips == nullptr) fail(MAPI_E_FAILURE);
    Destinations destinations;
    std::vector<MapiRecipDesc> inside;
    for (ULONG i = 0; i < message.nRecipCount; ++i) {
        const MapiRecipDesc& recipient = message.lpRecips[i];
        std::optional<std::string> address = outsideAddress(recipient, session.domain);
        if (!address) {
            inside.push_back(recipient);
            continue;
        }
        if (recipient.ulRecipClass != MAPI_TO && recipient.ulRecipClass != MAPI_CC && recipient.ulRecipClass != MAPI_BCC)
            fail(MAPI_E_BAD_RECIPTYPE);
        destinations.outside.push_back(OutsideRecipient{recipient.ulRecipClass, textOrEmpty(recipient.lpszName), *address});
    }
    MapiMessage insideOnly = message;
    insideOnly.nRecipCount = static_cast<ULONG>(inside.size());
    insideOnly.lpRecips = inside.empty() ? nullptr : inside.data();
    for (ResolvedRecipient& recipient : resolveRecipients(session.office, session.domain, session.account, insideOnly)) {
        std::optional<postoffice::RemoteAccount> remote = session.office.remoteAccount(recipient.account);
        if (!remote) {
            destinations.local.push_back(std::move(recipient));
            continue;
        }
        std::optional<std::string> address = remoteAddress(*remote);
        if (!address) fail(MAPI_E_UNKNOWN_RECIPIENT);
        destinations.outside.push_back(OutsideRecipient{recipient.recipClass, recipient.account.displayName, *address});
    }
    if (!destinations.outside.empty()) {
        if (session.remote && session.remote->smtp) destinations.submissionServer = true;
        else if (!session.remote) destinations.sendmail = session.office.sendmail();
        if (!destinations.submissionServer && !destinations.sendmail) fail(MAPI_E_UNKNOWN_RECIPIENT);
    }
    return destinations;
}

// Every recipient in the order resolved: the post office's, then those that leave it.
std::vector<ShownRecipient> shownRecipients(const Session& session, const Destinations& destinations) {
    std::vector<ShownRecipient> shown;
    for (const ResolvedRecipient& recipient : destinations.local) {
        OutgoingAddress address = addressOf(recipient.account, session.domain);
        shown.push_back(ShownRecipient{recipient.recipClass, address.name, address.address});
    }
    for (const OutsideRecipient& recipient : destinations.outside)
        shown.push_back(ShownRecipient{recipient.recipClass, recipient.name, recipient.address});
    return shown;
}

OutgoingMessage compose(Session& session, const Destinations& destinations, const MapiMessage& message,
                        const std::vector<OpenAttachment>& attachments) {
    OutgoingMessage outgoing;
    outgoing.from = OutgoingAddress{session.account.displayName, session.address()};
    auto listFor = [&](ULONG recipClass) -> std::vector<OutgoingAddress>* {
        return recipClass == MAPI_TO ? &outgoing.to : recipClass == MAPI_CC ? &outgoing.cc : nullptr;
    };
    for (const ResolvedRecipient& recipient : destinations.local)
        if (auto* list = listFor(recipient.recipClass)) list->push_back(addressOf(recipient.account, session.domain));
    for (const OutsideRecipient& recipient : destinations.outside)
        if (auto* list = listFor(recipient.recipClass)) list->push_back(OutgoingAddress{recipient.name, recipient.address});
    outgoing.subject = textOrEmpty(message.lpszSubject);
    if (message.lpszNoteText != nullptr)
        outgoing.noteText = withoutAttachmentPlaces(message.lpszNoteText, message.lpFiles, message.nFileCount);
    for (const OpenAttachment& attachment : attachments)
        outgoing.attachments.push_back(OutgoingAttachment{attachment.file.get(), attachment.shownName});
    outgoing.domain = session.domain;
    return outgoing;
}

// The message is written once, straight into the first mailbox's tmp/ (or a scratch file
// when no mailbox of the post office gets it); the other mailboxes get copies of that
// file. The submission server has to take it for every outside recipient before all go
// into new/ together (or sendmail has to exit with 0); a refusal or failure delivers
// nothing (delivery.h).
void deliverToAll(Session& session, const Destinations& destinations, const OutgoingMessage& outgoing) {
    std::set<int64_t> seen;
    std::vector<postoffice::PendingDelivery> pending;
    pending.reserve(destinations.local.size());
    for (const ResolvedRecipient& recipient : destinations.local)
        if (seen.insert(recipient.account.id).second)
            pending.emplace_back(session.office.maildir(recipient.account));
    files::UniqueFd scratch(pending.empty() ? session.temp.createScratchFile() : -1);
    int written = pending.empty() ? scratch.get() : pending.front().fd();
    writeMessage(outgoing, written);
    for (size_t i = 1; i < pending.size(); ++i) pending[i].copyOf(pending.front());
    std::vector<std::string> addresses;
    for (const OutsideRecipient& recipient : destinations.outside) addresses.push_back(recipient.address);
    if (destinations.submissionServer)
        remoteMail().submit(Submission{*session.remote, session.remotePassword->c_str(), session.address(), addresses}, written);
    else if (destinations.sendmail)
        handToSendmail(*destinations.sendmail, session.address(), addresses, written);
    if (!pending.empty()) postoffice::commitTogether(session.office.database(), session.office.folder(), pending);
}

ULONG sendMail(LHANDLE handle, const MapiMessage* message, FLAGS flags) {
    if (message == nullptr) return MAPI_E_FAILURE;
    SendSession session(handle, flags);
    Destinations destinations = destinationsOf(*session, *message);
    if (destinations.local.empty() && destinations.outside.empty()) return MAPI_E_UNKNOWN_RECIPIENT;
    std::vector<OpenAttachment> attachments = openAttachments(*message);
    if ((flags & MAPI_DIALOG) != 0)
        confirmSend(shownRecipients(*session, destinations), textOrEmpty(message->lpszSubject), attachments.size());
    deliverToAll(*session, destinations, compose(*session, destinations, *message, attachments));
    return SUCCESS_SUCCESS;
}

}  // namespace
}  // namespace simplemapi

extern "C" ULONG MAPISendMail(LHANDLE lhSession, ULONG ulUIParam, MapiMessage* lpMessage, FLAGS flFlags,
                              ULONG ulReserved) {
    (void)ulUIParam;
    (void)ulReserved;
    uint64_t recipients = lpMessage == nullptr ? 0 : lpMessage->nRecipCount;
    uint64_t files = lpMessage == nullptr ? 0 : lpMessage->nFileCount;
    if (auto fault = mailhooks::enter("MAPISendMail", {flFlags, lhSession, recipients, files})) return *fault;
    return simplemapi::guarded([&] { return simplemapi::sendMail(lhSession, lpMessage, flFlags); });
}
