// MAPIReadMail: a message of the session's inbox as a MapiMessage record.
#include "boundary.h"
#include "date_received.h"
#include "mailhooks.h"
#include "message_record.h"
#include "mime_parser.h"
#include "sessions.h"
#include "simplemapi.h"

#include <unistd.h>

#include <utility>
#include <vector>

namespace simplemapi {
namespace {

// The attachment files of one read: removed again unless the read succeeds.
class AttachmentFiles {
public:
    // The maker records each path before the parser gets the descriptor, so even a half-written
    // file is known for removal. It holds this object's address and the folder's, which is why
    // copying is barred and the folder must outlive it.
    explicit AttachmentFiles(TempFolder& folder)
        : maker_([this, &folder](const std::optional<std::string>& name) {
              AttachmentFile file = folder.createFile(name);
              paths_.push_back(file.path);
              return file;
          }) {}
    ~AttachmentFiles() {
        if (kept_) return;
        for (const std::string& path : paths_) ::unlink(path.c_str());
    }
    AttachmentFiles(const AttachmentFiles&) = delete;
    AttachmentFiles& operator=(const AttachmentFiles&) = delete;

    const AttachmentFileMaker* maker() const { return &maker_; }
    void keep() { kept_ = true; }

private:
    std::vector<std::string> paths_;
    AttachmentFileMaker maker_;
    bool kept_ = false;
};

// Prefers a record the store already has ready; otherwise builds one from the envelope, with body
// and attachments left as a default MailContent has them.
MapiMessage* readEnvelope(Session& session, const StoreEntry& entry, FLAGS messageFlags) {
    if (MapiMessage* ready = session.store->takeEnvelopeRecord(entry, messageFlags)) return ready;
    std::optional<MailEnvelope> envelope = session.store->envelope(entry);
    if (!envelope) fail(MAPI_E_INVALID_MESSAGE);
    MailContent content;
    content.envelope = std::move(*envelope);
    return makeMessageRecord(content, dateReceivedText(entry.delivered), messageFlags);
}

MapiMessage* readWhole(Session& session, const StoreEntry& entry, FLAGS messageFlags, bool writeAttachments) {
    files::UniqueFd file = session.store->open(entry, session.temp);
    if (file.get() < 0) fail(MAPI_E_INVALID_MESSAGE);
    // Stands before the parse so that a throw from parsing or from building the record removes the
    // files made so far; keep() comes when nothing after it can fail.
    AttachmentFiles attachments(session.temp);
    // A null maker makes the parser skip writing attachments.
    MailContent content = parseMessage(file.get(), writeAttachments ? attachments.maker() : nullptr);
    MapiMessage* record = makeMessageRecord(content, dateReceivedText(entry.delivered), messageFlags);
    attachments.keep();
    return record;
}

// Bad arguments give a returned code, while later failures are thrown. The result pointer is
// written just before success, so a failed call leaves the caller's variable untouched.
ULONG readMail(LHANDLE handle, const char* id, FLAGS flags, MapiMessage** out) {
    Session* session = findSession(handle);
    if (session == nullptr) return MAPI_E_INVALID_SESSION;
    if (out == nullptr) return MAPI_E_FAILURE;
    if (id == nullptr) return MAPI_E_INVALID_MESSAGE;
    std::optional<StoreEntry> entry = session->store->find(id);
    if (!entry) return MAPI_E_INVALID_MESSAGE;
    // Taken before the message is marked seen, so the record still says unread on the very read
    // that changes it.
    FLAGS messageFlags = entry->unread ? MAPI_UNREAD : 0;
    MapiMessage* record = (flags & MAPI_ENVELOPE_ONLY) != 0
                              ? readEnvelope(*session, *entry, messageFlags)
                              : readWhole(*session, *entry, messageFlags, (flags & MAPI_SUPPRESS_ATTACH) == 0);
    // A peek leaves the message unread, and one already seen needs no marking.
    if ((flags & MAPI_PEEK) == 0 && entry->unread) {
        try {
            session->store->markSeen(*entry);
        } catch (...) {
            // The caller has not been given the record yet, so it must be released here or it
            // would leak.
            releaseMessageRecord(record);
            throw;
        }
    }
    *out = record;
    return SUCCESS_SUCCESS;
}

}  // namespace
}  // namespace simplemapi

extern "C" ULONG MAPIReadMail(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageID, FLAGS flFlags,
                              ULONG ulReserved, MapiMessage** lppMessage) {
    (void)ulUIParam;
    (void)ulReserved;
    // A value from the hook ends the call at once, before the session is looked up.
    if (auto fault = mailhooks::enter("MAPIReadMail", {flFlags, lhSession}, lpszMessageID)) return *fault;
    return simplemapi::guarded([&] { return simplemapi::readMail(lhSession, lpszMessageID, flFlags, lppMessage); });
}
