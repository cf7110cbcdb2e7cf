// ostrelle-po user ...: the post office's accounts.
#include "command.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace po {
namespace {

// Turns off the terminal's echo while a password is typed.
class HiddenInput {
public:
    // Does nothing when input is a pipe or file, so scripts see no prompt. The prompt goes to
    // stderr to keep stdout for results, and appears only once echo is really off. TCSAFLUSH
    // discards anything typed before that.
    HiddenInput() {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
        struct termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        if (active_) std::fprintf(stderr, "Password: ");
    }
    // Restores the settings saved by the constructor, then moves to a new line, since the user's
    // Enter was not echoed.
    ~HiddenInput() {
        if (!active_) return;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
        std::fprintf(stderr, "\n");
    }
    // A copy would restore the terminal and print the line break a second time.
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    struct termios saved_ {};
    // True only while echo is off through this object; until then saved_ may hold nothing worth
    // restoring.
    bool active_ = false;
};

// The first line of standard input, without its line end; null when there is none.
std::optional<std::string> readPassword() {
    // Must live until the line has been read; its destructor then brings the echo back on each way
    // out, including the null return.
    HiddenInput hidden;
    std::string line;
    // A last line without a line end still counts. End of input with nothing read gives null,
    // while a bare Enter gives an empty string; addUser refuses both.
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// The servers of an account given --imap (and the options that go with it); null with
// refused set when they make no sense.
std::optional<postoffice::RemoteAccount> remoteAccountOf(const Arguments& arguments, const std::string& login,
                                                         std::string& refused) {
    // Null has two meanings here: with refused empty it is an ordinary local account, otherwise an
    // error, so callers must look at refused before using the result. If several dependent options
    // lack --imap, the last one in the loop's order is the one named.
    std::optional<std::string> imap = arguments.value("imap");
    if (!imap) {
        for (const char* option : {"smtp", "remote-login", "ca-file"})
            if (arguments.value(option)) refused = std::string("--") + option + " needs --imap";
        return std::nullopt;
    }
    if (arguments.flag("password-stdin")) {
        refused = "an account on an IMAP server has no password here: its server checks it";
        return std::nullopt;
    }
    std::optional<postoffice::ServerUrl> imapUrl = postoffice::parseServerUrl(*imap, postoffice::ServerProtocol::Imap);
    if (!imapUrl) {
        refused = "bad --imap URL \"" + printable(*imap) + "\": use imaps://HOST[:PORT] or imap://HOST[:PORT]";
        return std::nullopt;
    }
    // The name used at the server defaults to the local login; smtp and caFile stay null unless
    // their options are given.
    postoffice::RemoteAccount remote{*imapUrl, std::nullopt, arguments.value("remote-login").value_or(login),
                                     std::nullopt};
    if (std::optional<std::string> smtp = arguments.value("smtp")) {
        // Null after this parse means a bad URL, whereas without --smtp the field is simply left
        // null, so the test belongs inside this branch.
        remote.smtp = postoffice::parseServerUrl(*smtp, postoffice::ServerProtocol::Smtp);
        if (!remote.smtp) {
            refused = "bad --smtp URL \"" + printable(*smtp) + "\": use smtps://HOST[:PORT] or smtp://HOST[:PORT]";
            return std::nullopt;
        }
    }
    if (std::optional<std::string> caFile = arguments.value("ca-file")) {
        std::error_code error;
        // Stored as an absolute path so that it still holds from another working directory:
        // "ca.pem" given in /srv/mail becomes "/srv/mail/ca.pem". The error_code overloads report
        // failure through error instead of throwing, which turns it into a refusal.
        std::filesystem::path absolute = std::filesystem::absolute(*caFile, error);
        if (error || !std::filesystem::is_regular_file(absolute, error)) {
            refused = "no CA file " + printable(*caFile);
            return std::nullopt;
        }
        remote.caFile = absolute;
    }
    return remote;
}

int addUser(const Arguments& arguments, postoffice::PostOffice& office) {
    const std::string& login = arguments.positional()[0];
    if (!postoffice::isValidLogin(login))
        return refuse("bad login \"" + login + "\": " + postoffice::loginRule);
    std::string displayName = arguments.value("name").value_or("");
    if (!postoffice::isValidDisplayName(displayName))
        return refuse("bad display name: at most 256 bytes, no control characters");
    std::string refused;
    std::optional<postoffice::RemoteAccount> remote = remoteAccountOf(arguments, login, refused);
    if (!refused.empty()) return refuse(refused);
    // Stays null without --password-stdin, and addAccount is given it that way. It is read only
    // after the login, name and server options have passed, so a command line refused for those
    // never prompts.
    std::optional<std::string> password;
    if (arguments.flag("password-stdin")) {
        password = readPassword();
        if (!password || password->empty()) return refuse("no password on standard input");
        if (password->size() > postoffice::maxPasswordLength)
            return refuse("the password is too long: at most " + std::to_string(postoffice::maxPasswordLength) +
                          " characters, as many as a VIM logon carries");
    }
    if (office.accounts().find(login)) return fail("an account " + login + " already exists");
    // The password needs no place in the remote call: remoteAccountOf has already refused --imap
    // together with --password-stdin.
    postoffice::Account account = remote ? office.addRemoteAccount(login, displayName, *remote)
                                         : office.addAccount(login, displayName, password);
    std::printf("added %s@%s\n", account.login.c_str(), office.domain().c_str());
    return 0;
}

int listUsers(const Arguments&, postoffice::PostOffice& office) {
    for (const postoffice::Account& account : office.accounts().list()) {
        std::optional<postoffice::RemoteAccount> remote = office.remoteAccount(account);
        // The server's URL takes precedence, since such an account's password is checked there;
        // hasPassword is consulted for local accounts only.
        std::string logon = remote ? remote->imap.text() : account.hasPassword ? "password" : "no password";
        std::printf("%s\t%s\t%s\n", account.login.c_str(), printable(account.displayName).c_str(),
                    printable(logon).c_str());
    }
    return 0;
}

const CommandRegistration add({"user add",
                               "user add LOGIN [--name \"DISPLAY NAME\"] [--password-stdin | --imap URL [--smtp URL]"
                               " [--remote-login NAME] [--ca-file FILE]]",
                               {"name", "imap", "smtp", "remote-login", "ca-file"}, {"password-stdin"}, 1, true, addUser});
const CommandRegistration list({"user list", "user list", {}, {}, 0, true, listUsers});

}  // namespace
}  // namespace po
