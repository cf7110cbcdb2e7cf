// The procedure of the logon dialog: shows the logon name, takes the typed name and password
// into the logon buffers.
#include "dialogs.h"
#include "frame/boundary.h"
#include "session/logon_buffers.h"

namespace {

using vimbridge::logonName;
using vimbridge::logonPassword;

// What a field may hand over: one byte less than each buffer, terminator included.
constexpr uint32_t typedNameLimit = vimbridge::logonNameSize - 1;
constexpr uint32_t typedPasswordLimit = vimbridge::logonPasswordSize - 1;

constexpr int32_t loginChosen = 0;
constexpr int32_t cancelChosen = 1;

void takeTypedLogon(DialogWindow window) {
    DialogGetItemText(window, VIM_LOGON_NAME_ITEM, logonName, typedNameLimit);
    DialogGetItemText(window, VIM_LOGON_PASSWORD_ITEM, logonPassword, typedPasswordLimit);
}

void onCommand(DialogWindow window, uint16_t control) {
    if (control == IDOK) {
        takeTypedLogon(window);
        DialogEnd(window, loginChosen);
    } else if (control == IDCANCEL) {
        DialogEnd(window, cancelChosen);
    }
}

}  // namespace

extern "C" {

// The guard answers with a status; here it carries the truth value, and a fault inside
// (there is none to expect from these calls) would count as handled.
VIM_EXPORT uint16_t LOGONDLGPROC(DialogWindow window, uint32_t message, uint16_t wParam, uint32_t) {
    return static_cast<uint16_t>(vimbridge::guarded([&]() -> VimStatus {
        switch (message) {
            case WM_INITDIALOG:
                DialogSetItemText(window, VIM_LOGON_NAME_ITEM, logonName);
                return 1;
            case WM_COMMAND:
                onCommand(window, wParam);
                return 1;
            default:
                return 0;
        }
    }));
}

}  // extern "C"
