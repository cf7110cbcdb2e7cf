// The client's commands: each file registers its own with a static Command object.
#pragma once

#include "vim.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrelle {

// Command-line arguments after the command name: options ("--name value" or flags) and
// positional words, in order.
class Arguments {
public:
    Arguments(std::vector<std::string> words, std::vector<std::string> flagNames);

    // Values of --name in the order given; empty when absent.
    const std::vector<std::string>& values(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }
    // Empty when the words parsed; otherwise what was wrong with them.
    const std::string& error() const { return error_; }

private:
    std::map<std::string, std::vector<std::string>> options_;
    std::vector<std::string> positional_;
    std::string error_;
};

// Global options, before or after the command name.
struct GlobalOptions {
    std::optional<std::string> user;  // --user LOGIN
    bool passwordFromStdin = false;   // --password-stdin
};

struct Command {
    const char* name;
    const char* usage;                   // shown in the help text, after "ostrelle "
    std::vector<std::string> flagNames;  // options that take no value, without "--"
    bool needsSession;
    std::function<int(const Arguments&, VimSession*)> run;  // session null unless needsSession
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

const std::map<std::string, Command>& commands();

// Opens the session for a command: logs on as the --user login or the profile's default
// name, with the password from standard input, or from the logon dialog on a terminal.
// Null after printing one error line.
VimSession* openSession(const GlobalOptions& options);
void closeSession(VimSession* session);

// Prints "ostrelle: message" on standard error and returns the exit status 1.
int fail(const std::string& message);
// The same for a call that failed: "ostrelle: what: " and the status's text.
int fail(const std::string& what, VimStatus status);
// What a failed system call's errno means, in words ("disk full", "permission denied").
std::string systemErrorText(int error);

}  // namespace ostrelle
