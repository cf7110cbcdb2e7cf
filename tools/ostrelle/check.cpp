// ostrelle check: whether mail has arrived since the account's previous check in this
// process, that is whether the inbox holds unread mail at all, as one line. The exit status
// is mail -e's: 0 with new mail, 1 without, 2 when it cannot tell.
#include "command.h"

#include <cstdio>

namespace ostrelle {
namespace {

constexpr int newMailStatus = 0;
constexpr int noNewMailStatus = 1;
constexpr int cannotTellStatus = 2;

int check(const Arguments& arguments, VimSession* session) {
    if (!arguments.positional().empty()) return usageError("check takes no arguments");
    uint16_t newMail = 0;
    VimStatus status = VIMQUERYNEWMESSAGES(session, &newMail);
    if (status != VIM_SUCCESS) {
        fail("cannot ask for new mail", status);
        return cannotTellStatus;
    }
    std::puts(newMail != 0 ? "new mail" : "no new mail");
    return newMail != 0 ? newMailStatus : noNewMailStatus;
}

const CommandRegistration registration({"check",
                                         "check",
                                         "\"new mail\" (exit status 0) or \"no new mail\" (1); 2 on an error",
                                         {},
                                         true,
                                         check,
                                         cannotTellStatus});

}  // namespace
}  // namespace ostrelle
