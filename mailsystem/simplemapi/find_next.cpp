// MAPIFindNext: the inbox in delivery order, walked from a seed.
#include "boundary.h"
#include "mailhooks.h"
#include "sessions.h"
#include "simplemapi.h"

#include <algorithm>
#include <cstring>

namespace simplemapi {
namespace {

// A seed is an identifier; what lies beyond this many bytes cannot be one.
constexpr size_t kSeedLimit = 256;

ULONG findNext(LHANDLE handle, const char* seed, FLAGS flags, char* out) {
    Session* session = findSession(handle);
    if (session == nullptr) return MAPI_E_INVALID_SESSION;
    if (out == nullptr) return MAPI_E_FAILURE;
    // Copied first: the output may be the seed's own buffer.
    std::string seedText = seed == nullptr ? std::string() : std::string(seed, ::strnlen(seed, kSeedLimit));
    std::optional<StoreEntry> next = session->store->next(seedText, (flags & MAPI_UNREAD_ONLY) != 0);
    if (!next) return MAPI_E_NO_MESSAGES;
    size_t length = std::min<size_t>(next->id.size(), MAPI_MESSAGE_ID_MAX);
    std::memcpy(out, next->id.data(), length);
    out[length] = '\0';
    return SUCCESS_SUCCESS;
}

}  // namespace
}  // namespace simplemapi

extern "C" ULONG MAPIFindNext(LHANDLE lhSession, ULONG ulUIParam, const char* lpszMessageType,
                              const char* lpszSeedMessageID, FLAGS flFlags, ULONG ulReserved, char* lpszMessageID) {
    (void)ulUIParam;
    (void)lpszMessageType;
    (void)ulReserved;
    if (auto fault = mailhooks::enter("MAPIFindNext", {flFlags, lhSession}, lpszSeedMessageID)) return *fault;
    return simplemapi::guarded([&] { return simplemapi::findNext(lhSession, lpszSeedMessageID, flFlags, lpszMessageID); });
}
