// The default logon name from the profile, for clients that fill in a logon form.
#include "frame/boundary.h"
#include "frame/strings.h"
#include "session/logon_buffers.h"

#include <array>

extern "C" {

VIM_EXPORT VimStatus VIMGETDEFAULTSESSIONINFO(uint16_t pathSize, char* path, uint16_t nameSize, char* name) {
    return vimbridge::guarded([&] {
        if (path == nullptr || name == nullptr) return VIM_BAD_PARAM;
        if (pathSize == 0 || nameSize == 0) return VIM_BUF_TOO_SMALL;
        path[0] = '\0';
        std::array<char, 256> login{};
        vimbridge::readProfileLogin(login.data(), login.size());
        if (nameSize < vimbridge::stringLength(login.data()) + 1) return VIM_BUF_TOO_SMALL;
        vimbridge::copyString(name, login.data());
        return VIM_SUCCESS;
    });
}

}  // extern "C"
