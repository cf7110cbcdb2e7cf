// ostrelle whoami: the name of the user the session is logged on as.
#include "command.h"

#include <cstdio>
#include <string>

namespace ostrelle {
namespace {

int whoami(const Arguments& arguments, VimSession* session) {
    if (!arguments.positional().empty()) return usageError("whoami takes no arguments");
    VimName name{};
    VimStatus status = VIMGETENTITYNAME(session, &name);
    if (status != VIM_SUCCESS) return fail("cannot tell who is logged on", status);
    std::printf("%s\n", name.value);
    return 0;
}

const CommandRegistration registration({"whoami", "whoami", "the name of the logged-on user", {}, true, whoami});

}  // namespace
}  // namespace ostrelle
