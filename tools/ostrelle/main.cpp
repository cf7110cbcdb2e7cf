// ostrelle: a mail client written against the VIM and SMI exports only.
#include "command.h"
#include "ostrelle_version.h"
#include "vimstatus.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace ostrelle {

namespace {

// Added to the program's own options and to those of each command, so they are accepted before and
// after the command name.
const std::vector<Option> globalOptions = {
    {"user", true, "LOGIN", "log on as LOGIN instead of the profile's default user"},
    {"password-stdin", false, nullptr, "read the password from the first line of standard input"},
};
// Kept apart from globalOptions so that it is accepted only before the command name.
const Option versionOption{"version", false, nullptr, "show the version and exit"};

// The table is built on first use because the registrations run as static initialisers of several
// source files, whose order among each other is not fixed. A plain global could be used before it
// was constructed.
std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> table;
    return table;
}

// The command whose arguments are being checked, for usageError.
const Command* runningCommand = nullptr;

void printUsage(FILE* out) {
    std::fprintf(out, "usage: ostrelle [--user LOGIN] [--password-stdin] COMMAND [ARGUMENTS]\n");
}

int programHelp() {
    printUsage(stdout);
    std::printf("\ncommands:\n");
    // The summaries stand in one column, two blanks after the longest name.
    int width = 0;
    // With mark-read as the longest name, 9 characters, the summaries would start 11 places after
    // the indent.
    for (const auto& entry : registry()) width = std::max(width, static_cast<int>(entry.first.size()) + 2);
    for (const auto& [name, command] : registry()) std::printf("  %-*s%s\n", width, name.c_str(), command.summary);
    std::vector<Option> programOptions = globalOptions;
    programOptions.push_back(versionOption);
    std::printf("\noptions:\n%s\n\"ostrelle COMMAND --help\" describes a command.\n",
                command_line::optionHelp(programOptions).c_str());
    return 0;
}

int commandHelp(const Command& command) {
    std::vector<Option> options = command.options;
    options.insert(options.end(), globalOptions.begin(), globalOptions.end());
    std::printf("usage: ostrelle %s\n%s\n\noptions:\n%s", command.usage, command.summary,
                command_line::optionHelp(options).c_str());
    return 0;
}

// For errors found before a command is chosen, when usageError would have no usage line to show.
int programUsageError(const std::string& message) {
    std::fprintf(stderr, "ostrelle: %s\n", message.c_str());
    printUsage(stderr);
    std::fprintf(stderr, "Try \"ostrelle --help\".\n");
    return usageStatus;
}

// Starts from the options already gathered and changes only those present, so the later place
// wins: "--user ann list --user bob" logs on as bob.
GlobalOptions globalOptionsOf(const Arguments& arguments, GlobalOptions global) {
    if (auto user = arguments.value("user")) global.user = user;
    if (arguments.flag("password-stdin")) global.passwordFromStdin = true;
    return global;
}

// Parsing errors and --help are dealt with before the session is opened, so neither needs a logon.
// A session once opened is closed whatever status the command returns.
int runCommand(const Command& command, const std::vector<std::string>& words, GlobalOptions global) {
    std::vector<Option> options = command.options;
    options.insert(options.end(), globalOptions.begin(), globalOptions.end());
    command_line::Parsed parsed = command_line::parse(words, options);
    // Set before the first usageError, which takes the usage line from it. It stays set after the
    // command ends, for statusAfterLostOutput.
    runningCommand = &command;
    if (!parsed.error.empty()) return usageError(parsed.error);
    if (parsed.helpAsked) return commandHelp(command);
    global = globalOptionsOf(parsed.arguments, global);
    if (!command.needsSession) return command.run(parsed.arguments, nullptr);
    VimSession* session = openSession(global);
    // The command's own failureStatus is returned here, as it may differ from the usual 1.
    if (session == nullptr) return command.failureStatus;
    int status = command.run(parsed.arguments, session);
    closeSession(session);
    return status;
}

int runProgram(const std::vector<std::string>& words) {
    std::vector<Option> programOptions = globalOptions;
    programOptions.push_back(versionOption);
    // Options are taken only up to the command name: in "ostrelle list --unread" the last word is
    // left for runCommand, which knows the options of list.
    command_line::Parsed parsed = command_line::parse(words, programOptions, command_line::Order::optionsFirst);
    if (!parsed.error.empty()) return programUsageError(parsed.error);
    if (parsed.helpAsked) return programHelp();
    if (parsed.arguments.flag(versionOption.name)) {
        std::printf("ostrelle %s\n", OSTRELLE_VERSION);
        return 0;
    }
    const std::vector<std::string>& rest = parsed.arguments.positional();
    if (rest.empty()) return programUsageError("no command given");
    auto found = registry().find(rest.front());
    if (found == registry().end()) return programUsageError("unknown command \"" + rest.front() + "\"");
    // The Command is passed by reference into the table; runningCommand can keep pointing at it
    // because map entries do not move.
    return runCommand(found->second, {rest.begin() + 1, rest.end()}, globalOptionsOf(parsed.arguments, {}));
}

}  // namespace

CommandRegistration::CommandRegistration(Command command) {
    std::string name = command.name;
    // emplace leaves an existing entry alone, so of two commands with the same name the one
    // registered first stays.
    registry().emplace(name, std::move(command));
}

const std::map<std::string, Command>& commands() { return registry(); }

// Returns 1 so that a command can print its error and end in one return statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "ostrelle: %s\n", message.c_str());
    return 1;
}

int fail(const std::string& what, VimStatus status) { return fail(what + ": " + vimStatusText(status)); }

int usageError(const std::string& message) {
    std::fprintf(stderr, "ostrelle: %s\n", message.c_str());
    if (runningCommand != nullptr)
        std::fprintf(stderr, "usage: ostrelle %s\nTry \"ostrelle %s --help\".\n", runningCommand->usage,
                     runningCommand->name);
    return usageStatus;
}

// A command with a failureStatus other than 1 reports that one, whatever it returned. For the
// others success becomes 1, and a status that already tells of a failure is kept.
int statusAfterLostOutput(int status) {
    if (runningCommand != nullptr && runningCommand->failureStatus != 1) return runningCommand->failureStatus;
    return status == 0 ? 1 : status;
}

std::string systemErrorText(int error) {
    switch (error) {
        case ENOSPC: return "disk full";
        case EACCES:
        case EPERM: return "permission denied";
        default: return std::strerror(error);
    }
}

}  // namespace ostrelle

int main(int argc, char** argv) {
    // Output to a file or pipe goes out in large blocks (a listing of a big inbox is many
    // lines); a terminal keeps its line buffering.
    static char outputBuffer[64 << 10];
    // setvbuf has to come before the first output to stdout. The buffer is static because the
    // stream may still use it after main has returned.
    if (::isatty(STDOUT_FILENO) == 0) std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    int status = ostrelle::runProgram({argv + 1, argv + argc});
    // With large blocks a write error such as a full disk may show only when the rest is flushed,
    // so the stream is closed here, while the exit status can still change.
    if (!command_line::closeStandardOutput("ostrelle")) status = ostrelle::statusAfterLostOutput(status);
    return status;
}
