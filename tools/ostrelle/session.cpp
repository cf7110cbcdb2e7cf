// Logging on for the commands that need a session: the login from --user or the profile,
// the password from standard input or from the library's logon dialog.
#include "command.h"
#include "dialogs.h"
#include "vimstatus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrelle {
namespace {

// Larger than the library takes (79 name, 39 password characters); longer input is cut by
// the library, not here.
constexpr size_t loginSize = 256;
constexpr size_t passwordSize = 256;

// A password held by the client, wiped when it goes.
struct Password {
    char text[passwordSize] = {};
    ~Password() { ::explicit_bzero(text, sizeof text); }
};

struct Logon {
    char login[loginSize] = {};
    Password password;
    bool passwordGiven = false;
};

std::string defaultLogin() {
    char path[loginSize] = {};
    char login[loginSize] = {};
    if (VIMGETDEFAULTSESSIONINFO(sizeof path, path, sizeof login, login) != VIM_SUCCESS) return "";
    return login;
}

// The first line of standard input, its line end stripped. False when the input is empty.
bool readPasswordLine(Password& password) {
    if (std::fgets(password.text, sizeof password.text, stdin) == nullptr) return false;
    password.text[std::strcspn(password.text, "\r\n")] = '\0';
    return true;
}

// What the logon dialog hands over. A dialog procedure is a plain function, so its state
// lives here for the one dialog a run shows.
struct DialogState {
    const char* shownLogin = "";
    Logon* typed = nullptr;
};
DialogState dialogState;

// The library's procedure does the dialog's work; this one shows our login instead of the
// library's and keeps what was typed, which the library's buffers do not pass on to a logon.
uint16_t logonDialogProcedure(DialogWindow window, uint32_t message, uint16_t wParam, uint32_t lParam) {
    if (message == WM_COMMAND && wParam == IDOK) {
        DialogGetItemText(window, VIM_LOGON_NAME_ITEM, dialogState.typed->login, loginSize);
        DialogGetItemText(window, VIM_LOGON_PASSWORD_ITEM, dialogState.typed->password.text, passwordSize);
        dialogState.typed->passwordGiven = true;
    }
    uint16_t answer = LOGONDLGPROC(window, message, wParam, lParam);
    if (message == WM_INITDIALOG) DialogSetItemText(window, VIM_LOGON_NAME_ITEM, dialogState.shownLogin);
    return answer;
}

// Runs the logon dialog; an error line when it cannot be shown or is cancelled.
std::optional<std::string> askInDialog(const std::string& login, Logon& logon) {
    dialogState = {login.c_str(), &logon};
    DialogModule library = DialogModuleOf(reinterpret_cast<const void*>(&LOGONDLGPROC));
    int32_t result = DialogRun(library, VIM_LOGON_DIALOG, logonDialogProcedure);
    dialogState = {};
    if (result == 1) return "logon cancelled";
    if (result != 0) return "cannot show the logon dialog; give the password with --password-stdin";
    return std::nullopt;
}

// The post office folder as the mail system finds it (see the README's configuration).
std::filesystem::path postOfficeFolder() {
    auto fromEnvironment = [](const char* name) {
        const char* value = std::getenv(name);
        return std::filesystem::path(value == nullptr ? "" : value);
    };
    if (auto named = fromEnvironment("OSTRELLE_POSTOFFICE"); !named.empty()) return named;
    if (auto data = fromEnvironment("XDG_DATA_HOME"); !data.empty()) return data / "ostrelle" / "postoffice";
    if (auto home = fromEnvironment("HOME"); !home.empty()) return home / ".local/share/ostrelle/postoffice";
    return {};
}

// Why the mail system could not be reached: most often, there is no post office yet; or its
// folder cannot be entered, or belongs to another user.
std::string unreachableReason() {
    std::filesystem::path folder = postOfficeFolder();
    if (folder.empty()) return "no post office: set OSTRELLE_POSTOFFICE or HOME";
    const std::string denied = "permission denied on the post office " + folder.string();
    struct stat status;
    if (::stat(folder.c_str(), &status) != 0) {
        if (errno == EACCES) return denied;
    } else if (S_ISDIR(status.st_mode)) {
        if (::access(folder.c_str(), R_OK | X_OK) != 0 && errno == EACCES) return denied;
        if (status.st_uid != ::geteuid()) return "the post office " + folder.string() + " belongs to another user";
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(folder / "postoffice.db", error))
        return "no post office in " + folder.string() +
               " (make one with \"ostrelle-po init\", or name one with OSTRELLE_POSTOFFICE)";
    return "cannot reach the mail system";
}

std::string logonFailure(VimStatus status, const std::string& login) {
    std::string reason;
    switch (status) {
        case VIM_FAILURE: reason = unreachableReason(); break;
        // The same answer whether or not the login names an account: a logon does not tell.
        case VIM_PASSWORD_REQUIRED:
            reason = "password required (give it with --password-stdin), or no such account";
            break;
        case VIM_INVALID_PASSWORD: reason = "wrong password, or no such account"; break;
        default: reason = vimStatusText(status); break;
    }
    return "cannot log on as \"" + login + "\": " + reason;
}

}  // namespace

VimSession* openSession(const GlobalOptions& options) {
    Logon logon;
    std::string login = options.user ? *options.user : defaultLogin();
    std::snprintf(logon.login, sizeof logon.login, "%s", login.c_str());
    if (options.passwordFromStdin) {
        if (!readPasswordLine(logon.password)) {
            fail("--password-stdin: standard input holds no password line");
            return nullptr;
        }
        logon.passwordGiven = true;
    } else if (::isatty(STDIN_FILENO) != 0) {
        if (std::optional<std::string> problem = askInDialog(login, logon)) {
            fail(*problem);
            return nullptr;
        }
    }
    if (logon.login[0] == '\0') {
        fail("no login name: give --user LOGIN or set Login in section [Microsoft Mail] of msmail.ini");
        return nullptr;
    }
    VimSession* session = nullptr;
    VimStatus status = VIMOPENSESSION(nullptr, logon.login, logon.passwordGiven ? logon.password.text : nullptr,
                                      0, VIM_SESSION_OPTION, &session);
    if (status != VIM_SUCCESS) {
        fail(logonFailure(status, logon.login));
        return nullptr;
    }
    return session;
}

void closeSession(VimSession* session) {
    VimStatus status = VIMCLOSESESSION(session);
    if (status != VIM_SUCCESS) fail("cannot close the session", status);
}

}  // namespace ostrelle
