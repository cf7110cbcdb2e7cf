// Message files: the input is the one message of a Maildir in a temporary post office, read
// through Simple MAPI whole (attachments written) and as an envelope only. The post office
// is made once per process; only the message file is replaced per input, and the envelope
// cache is emptied so that each input's own header is parsed.
#include "scratch_folder.h"

#include "envelope_cache.h"
#include "postoffice.h"
#include "simplemapi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

constexpr const char* login = "fuzz";
// A Maildir name as a delivery agent gives it; always the same, so one message at a time.
constexpr const char* messageName = "1703000000.M123456P1.fuzz";

class ScratchPostOffice {
public:
    ScratchPostOffice() : root_("ostrelle-fuzz-postoffice") {
        std::filesystem::path folder = root_.path() / "postoffice";
        std::filesystem::path profile = root_.path() / "profile";
        std::filesystem::create_directories(profile);
        setenv("OSTRELLE_POSTOFFICE", folder.c_str(), 1);
        setenv("OSTRELLE_PROFILE_DIR", profile.c_str(), 1);
        setenv("TZ", "UTC", 1);
        tzset();
        postoffice::PostOffice postOffice(folder);
        postOffice.init();
        postoffice::Account account = postOffice.addAccount(login, "Fuzz", std::nullopt);
        maildir_ = postOffice.maildir(account);
        cacheFile_ = postOffice.envelopeCacheFile(account);
    }

    void replaceMessage(const uint8_t* data, size_t size) const {
        postoffice::EnvelopeCache::of(cacheFile_).clear();
        std::ofstream message(maildir_ / "new" / messageName, std::ios::binary | std::ios::trunc);
        message.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!message) std::abort();
    }

private:
    ScratchFolder root_;
    std::filesystem::path maildir_;
    std::filesystem::path cacheFile_;
};

void readMessage(LHANDLE session, const char* id, FLAGS flags) {
    MapiMessage* message = nullptr;
    if (MAPIReadMail(session, 0, id, flags, 0, &message) == SUCCESS_SUCCESS && MAPIFreeBuffer(message) != SUCCESS_SUCCESS)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchPostOffice postOffice;
    postOffice.replaceMessage(data, size);
    LHANDLE session = 0;
    if (MAPILogon(0, login, nullptr, 0, 0, &session) != SUCCESS_SUCCESS) std::abort();
    char id[MAPI_MESSAGE_ID_MAX + 1] = {};
    if (MAPIFindNext(session, 0, nullptr, nullptr, 0, 0, id) == SUCCESS_SUCCESS) {
        readMessage(session, id, MAPI_PEEK);
        readMessage(session, id, MAPI_PEEK | MAPI_ENVELOPE_ONLY);
    }
    if (MAPILogoff(session, 0, 0, 0) != SUCCESS_SUCCESS) std::abort();
    return 0;
}
