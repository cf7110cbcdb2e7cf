// MAPIDeleteMail.
#include "boundary.h"
#include "mailhooks.h"
#include "sessions.h"
#include "simplemapi.h"

namespace simplemapi {
namespace {

// The session is checked before the id, so a bad handle decides the result when both are wrong. An
// unknown id and a message that could not be removed give the same error.
ULONG deleteMail(LHANDLE handle, const char* id) {
    Session* session = findSession(handle);
    if (session == nullptr) return MAPI_E_INVALID_SESSION;
    if (id == nullptr) return MAPI_E_INVALID_MESSAGE;
    std::optional<StoreEntry> entry = session->store->find(id);
    if (!entry || !session->store->remove(*entry)) return MAPI_E_INVALID_MESSAGE;
    return SUCCESS_SUCCESS;
}

}  // namespace
}  // namespace simplemapi

extern "C" ULONG MAPIDeleteMail(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageID, FLAGS flFlags,
                                ULONG ulReserved) {
    (void)ulUIParam;
    (void)ulReserved;
    // Comes before any other work: a fault from the hook is returned as the result and nothing is
    // deleted.
    if (auto fault = mailhooks::enter("MAPIDeleteMail", {flFlags, lhSession}, lpszMessageID)) return *fault;
    return simplemapi::guarded([&] { return simplemapi::deleteMail(lhSession, lpszMessageID); });
}
