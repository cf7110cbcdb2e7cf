// The name of the user a session is logged on as, from the mail manager.
#include "frame/boundary.h"
#include "frame/strings.h"
#include "mailmgr.h"
#include "session/session_record.h"

#include <array>

namespace {

constexpr uint16_t userInformationClass = 7;
constexpr size_t informationSize = 500;
constexpr size_t userNameOffset = 8;  // where the mail manager puts the user's name

}  // namespace

extern "C" {

VIM_EXPORT VimStatus VIMGETENTITYNAME(VimSession* session, VimName* name) {
    return vimbridge::guarded([&] {
        if (name == nullptr) return VIM_BAD_PARAM;
        if (session == nullptr) return VIM_NO_DEFAULT;
        name->type = VIM_TYPE_NAME;
        vimbridge::copyString(name->addressType, VIM_ADDRESS_TYPE_MAPI);
        std::array<char, informationSize> information{};
        uint16_t informationType = 0;
        uint16_t size = informationSize;
        if (GETSESSIONINFORMATION(session->mailSession, userInformationClass, nullptr, &informationType,
                                  information.data(), &size) != NS_SUCCESS)
            return VIM_FAILURE;
        information.back() = '\0';  // the name ends at the end of the buffer at the latest
        vimbridge::copyBounded(name->value, information.data() + userNameOffset, sizeof name->value - 1);
        return VIM_SUCCESS;
    });
}

}  // extern "C"
