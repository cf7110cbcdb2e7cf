// ostrelle: a mail client written against the VIM and SMI exports only.
#include "command.h"
#include "vimstatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ostrelle {

Arguments::Arguments(std::vector<std::string> words, std::vector<std::string> flagNames) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.rfind("--", 0) != 0 || word.size() == 2) {
            positional_.push_back(word);
            continue;
        }
        std::string name = word.substr(2);
        bool isFlag = false;
        for (const std::string& flagName : flagNames) isFlag = isFlag || flagName == name;
        if (isFlag) {
            options_[name].push_back("");
        } else if (i + 1 < words.size()) {
            options_[name].push_back(words[++i]);
        } else {
            error_ = "option --" + name + " needs a value";
        }
    }
}

const std::vector<std::string>& Arguments::values(const std::string& name) const {
    static const std::vector<std::string> none;
    auto found = options_.find(name);
    return found == options_.end() ? none : found->second;
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    const auto& all = values(name);
    if (all.empty()) return std::nullopt;
    return all.back();
}

bool Arguments::flag(const std::string& name) const { return options_.count(name) != 0; }

namespace {
std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> table;
    return table;
}

int usage(FILE* out) {
    std::fprintf(out, "usage: ostrelle [--user LOGIN] [--password-stdin] COMMAND ...\ncommands:\n");
    for (const auto& [name, command] : registry()) std::fprintf(out, "  ostrelle %s\n", command.usage);
    return out == stdout ? 0 : 2;
}
}  // namespace

CommandRegistration::CommandRegistration(Command command) {
    std::string name = command.name;
    registry().emplace(name, std::move(command));
}

const std::map<std::string, Command>& commands() { return registry(); }

int fail(const std::string& message) {
    std::fprintf(stderr, "ostrelle: %s\n", message.c_str());
    return 1;
}

int fail(const std::string& what, VimStatus status) { return fail(what + ": " + vimStatusText(status)); }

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
    using namespace ostrelle;
    GlobalOptions global;
    std::vector<std::string> words;
    std::string commandName;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word == "--user" && i + 1 < argc) {
            global.user = argv[++i];
        } else if (word == "--user") {
            return fail("option --user needs a login");
        } else if (word == "--password-stdin") {
            global.passwordFromStdin = true;
        } else if (commandName.empty() && (word == "--help" || word == "-h")) {
            return usage(stdout);
        } else if (commandName.empty()) {
            commandName = word;
        } else {
            words.push_back(word);
        }
    }
    if (commandName.empty()) return usage(stderr);
    auto found = commands().find(commandName);
    if (found == commands().end()) {
        fail("unknown command \"" + commandName + "\"");
        return usage(stderr);
    }
    const Command& command = found->second;
    Arguments arguments(words, command.flagNames);
    if (!arguments.error().empty()) return fail(arguments.error());
    if (!command.needsSession) return command.run(arguments, nullptr);
    VimSession* session = openSession(global);
    if (session == nullptr) return 1;
    int status = command.run(arguments, session);
    closeSession(session);
    return status;
}
