// The client's commands: each file registers its own with a static Command object.
#pragma once

#include "command_line.h"
#include "vim.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrelle {

using command_line::Arguments;
using command_line::Option;

// Global options, before or after the command name.
struct GlobalOptions {
    std::optional<std::string> user;  // --user LOGIN
    bool passwordFromStdin = false;   // --password-stdin
};

struct Command {
    const char* name;
    const char* usage;            // after "ostrelle ", in the help
    const char* summary;          // one line, in the help
    std::vector<Option> options;  // the command's own; the global ones are added to them
    bool needsSession;
    std::function<int(const Arguments&, VimSession*)> run;  // session null unless needsSession
    int failureStatus = 1;  // exit status when it cannot do its work: check says "no" with 1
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
// The exit status of a command line that makes no sense.
constexpr int usageStatus = 2;

// For arguments the running command cannot take: "ostrelle: message", its usage line, and
// the exit status 2.
int usageError(const std::string& message);
// The exit status after standard output lost what was written: the running command's
// failure status, or status when that already tells of a failure.
int statusAfterLostOutput(int status);
// What a failed system call's errno means, in words ("disk full", "permission denied").
std::string systemErrorText(int error);

}  // namespace ostrelle
