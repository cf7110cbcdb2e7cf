// VIMQUERYNEWMESSAGES: whether mail has arrived since the previous query of the same
// account, told by the minute stamps of the unread messages; VIMQUERYUNREADMAILCOUNT is not
// offered.
#include "compose/letter_case.h"
#include "container/container_record.h"
#include "container/mapi_message_hold.h"
#include "container/minute_stamp.h"
#include "frame/boundary.h"
#include "session/session_record.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Envelope only, and peeking, so that the read state stays as it was.
constexpr FLAGS envelopeReadFlags = MAPI_ENVELOPE_ONLY | MAPI_PEEK;

// The newest minute stamp any query of an account has seen, per login (letter case
// ignored), for the life of the loaded library. One mark per account, not one for the
// library: else a query of one account's inbox would hide another account's new mail and
// tell it when the first one's mail arrived.
class NewMailMarks {
public:
    // Whether newest lies above the account's mark (0 until its first query); the mark
    // then becomes newest. It never falls.
    bool raise(const char* login, int32_t newest) {
        std::string key;
        for (const char* at = login; *at != '\0'; ++at) key += vimbridge::lowerAsciiLetter(*at);
        std::lock_guard<std::mutex> hold(lock_);
        int32_t& mark = marks_[key];
        if (newest <= mark) return false;
        mark = newest;
        return true;
    }

private:
    std::mutex lock_;
    std::map<std::string, int32_t> marks_;
};

NewMailMarks& newMailMarks() {
    static NewMailMarks marks;
    return marks;
}

// The greatest minute stamp among the unread messages, none when no unread message could
// be read with a date received. The walk ends at the first search that finds nothing or
// fails; a message that cannot be read, or has no date, is passed over.
std::optional<int32_t> newestUnreadStamp(uint32_t mapiSession) {
    std::optional<int32_t> newest;
    char identifier[vimbridge::messageIdBufferSize] = "";
    while (MAPIFindNext(mapiSession, 0, nullptr, identifier, MAPI_UNREAD_ONLY, 0, identifier) == SUCCESS_SUCCESS) {
        MapiMessage* read = nullptr;
        ULONG result = MAPIReadMail(mapiSession, 0, identifier, envelopeReadFlags, 0, &read);
        vimbridge::MapiMessageHold message(read);
        if (result != SUCCESS_SUCCESS || message == nullptr) continue;
        const char* date = message->lpszDateReceived;
        if (date == nullptr || date[0] == '\0') continue;
        int32_t stamp = vimbridge::minuteStamp(date);
        if (!newest || stamp > *newest) newest = stamp;
    }
    return newest;
}

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMQUERYNEWMESSAGES(VimSession* session, uint16_t* newMail) {
    return vimbridge::guarded([&] {
        if (newMail == nullptr) return VIM_BAD_PARAM;
        if (session == nullptr) return VIM_INVALID_OBJECT;
        *newMail = 0;
        std::optional<int32_t> newest = newestUnreadStamp(session->mapiSession);
        if (newest && newMailMarks().raise(session->login, *newest)) *newMail = 1;
        return VIM_SUCCESS;
    });
}

VIM_EXPORT VimStatus VIMQUERYUNREADMAILCOUNT(VimSession*, uint32_t*) {
    return vimbridge::guarded([] { return VIM_NOT_SUPPORTED; });
}

}  // extern "C"
