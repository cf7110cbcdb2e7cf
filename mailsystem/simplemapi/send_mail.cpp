// MAPISendMail: builds the message once, then delivers it to every recipient's mailbox,
// or to none.
#include "attachment_places.h"
#include "boundary.h"
#include "delivery.h"
#include "mailhooks.h"
#include "mime_builder.h"
#include "recipients.h"
#include "send_confirmation.h"
#include "send_session.h"
#include "simplemapi.h"
#include "unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>

namespace simplemapi {
namespace {

struct OpenAttachment {
    UniqueFd file;
    std::string shownName;
};

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Opened without blocking (a FIFO would wait for a writer) and accepted only as a
// regular file.
UniqueFd openAttachmentFile(const char* path) {
    if (path == nullptr || *path == '\0') fail(MAPI_E_ATTACHMENT_NOT_FOUND);
    UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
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
        UniqueFd fd = openAttachmentFile(entry.lpszPathName);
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

OutgoingMessage compose(Session& session, const std::vector<ResolvedRecipient>& recipients,
                        const MapiMessage& message, const std::vector<OpenAttachment>& attachments) {
    OutgoingMessage outgoing;
    outgoing.from = addressOf(session.account, session.domain);
    for (const ResolvedRecipient& recipient : recipients) {
        if (recipient.recipClass == MAPI_TO) outgoing.to.push_back(addressOf(recipient.account, session.domain));
        if (recipient.recipClass == MAPI_CC) outgoing.cc.push_back(addressOf(recipient.account, session.domain));
    }
    outgoing.subject = textOrEmpty(message.lpszSubject);
    if (message.lpszNoteText != nullptr)
        outgoing.noteText = withoutAttachmentPlaces(message.lpszNoteText, message.lpFiles, message.nFileCount);
    for (const OpenAttachment& attachment : attachments)
        outgoing.attachments.push_back(OutgoingAttachment{attachment.file.get(), attachment.shownName});
    outgoing.domain = session.domain;
    return outgoing;
}

// The message is written once, straight into the first mailbox's tmp/; the others get
// copies of that file; then all go into new/ together or none does (delivery.h).
void deliverToAll(Session& session, const std::vector<ResolvedRecipient>& recipients, const OutgoingMessage& outgoing) {
    std::set<int64_t> seen;
    std::vector<postoffice::PendingDelivery> pending;
    pending.reserve(recipients.size());
    for (const ResolvedRecipient& recipient : recipients)
        if (seen.insert(recipient.account.id).second)
            pending.emplace_back(session.office.maildir(recipient.account));
    writeMessage(outgoing, pending.front().fd());
    for (size_t i = 1; i < pending.size(); ++i) pending[i].copyOf(pending.front());
    postoffice::commitTogether(session.office.database(), session.office.folder(), pending);
}

ULONG sendMail(LHANDLE handle, const MapiMessage* message, FLAGS flags) {
    if (message == nullptr) return MAPI_E_FAILURE;
    SendSession session(handle, flags);
    std::vector<ResolvedRecipient> recipients = resolveRecipients(session->office, session->domain, session->account, *message);
    if (recipients.empty()) return MAPI_E_UNKNOWN_RECIPIENT;
    std::vector<OpenAttachment> attachments = openAttachments(*message);
    if ((flags & MAPI_DIALOG) != 0)
        confirmSend(recipients, session->domain, textOrEmpty(message->lpszSubject), attachments.size());
    deliverToAll(*session, recipients, compose(*session, recipients, *message, attachments));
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
