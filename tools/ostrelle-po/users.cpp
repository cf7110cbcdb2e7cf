// ostrelle-po user ...: the post office's accounts.
#include "command.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace po {
namespace {

// Turns off the terminal's echo while a password is typed.
class HiddenInput {
public:
    HiddenInput() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        struct termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (active_) std::fprintf(stderr, "Password: ");
    }
    ~HiddenInput() {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::fprintf(stderr, "\n");
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    struct termios saved_ {};
    bool active_ = false;
};

// The first line of standard input, without its line end; null when there is none.
std::optional<std::string> readPassword() {
    HiddenInput hidden;
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

int addUser(const Arguments& arguments, postoffice::PostOffice& office) {
    const std::string& login = arguments.positional()[0];
    if (!postoffice::isValidLogin(login))
        return refuse("bad login \"" + login + "\": " + postoffice::loginRule);
    std::string displayName = arguments.value("name").value_or("");
    if (!postoffice::isValidDisplayName(displayName))
        return refuse("bad display name: at most 256 bytes, no control characters");
    std::optional<std::string> password;
    if (arguments.flag("password-stdin")) {
        password = readPassword();
        if (!password || password->empty()) return refuse("no password on standard input");
        if (password->size() > postoffice::maxPasswordLength)
            return refuse("the password is too long: at most " + std::to_string(postoffice::maxPasswordLength) +
                          " characters, as many as a VIM logon carries");
    }
    if (office.accounts().find(login)) return fail("an account " + login + " already exists");
    postoffice::Account account = office.addAccount(login, displayName, password);
    std::printf("added %s@%s\n", account.login.c_str(), office.domain().c_str());
    return 0;
}

int listUsers(const Arguments&, postoffice::PostOffice& office) {
    for (const postoffice::Account& account : office.accounts().list()) {
        std::printf("%s\t%s\t%s\n", account.login.c_str(), printable(account.displayName).c_str(),
                    account.hasPassword ? "password" : "no password");
    }
    return 0;
}

const CommandRegistration add({"user add", "user add LOGIN [--name \"DISPLAY NAME\"] [--password-stdin]",
                               {"name"}, {"password-stdin"}, 1, true, addUser});
const CommandRegistration list({"user list", "user list", {}, {}, 0, true, listUsers});

}  // namespace
}  // namespace po
