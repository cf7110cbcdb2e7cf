// MAPIDeleteMail.
#include "boundary.h"
#include "mailhooks.h"
#include "sessions.h"
#include "simplemapi.h"

#include "envelope_cache.h"

namespace simplemapi {
namespace {

ULONG deleteMail(LHANDLE handle, const char* id) {
    Session* session = findSession(handle);
    if (session == nullptr) return MAPI_E_INVALID_SESSION;
    session->lastFound.reset();
    if (id == nullptr) return MAPI_E_INVALID_MESSAGE;
    std::optional<postoffice::MessageEntry> entry = session->mailbox.find(id);
    if (!entry || !session->mailbox.remove(entry->id)) return MAPI_E_INVALID_MESSAGE;
    session->envelopes.forget(*entry);
    return SUCCESS_SUCCESS;
}

}  // namespace
}  // namespace simplemapi

extern "C" ULONG MAPIDeleteMail(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageID, FLAGS flFlags,
                                ULONG ulReserved) {
    (void)ulUIParam;
    (void)ulReserved;
    if (auto fault = mailhooks::enter("MAPIDeleteMail", {flFlags, lhSession}, lpszMessageID)) return *fault;
    return simplemapi::guarded([&] { return simplemapi::deleteMail(lhSession, lpszMessageID); });
}
