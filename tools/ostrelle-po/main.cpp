// ostrelle-po: administers a post office (accounts, mailboxes, the directory).
#include "command.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace po {

namespace {

std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> table;
    return table;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& known : names)
        if (known == name) return true;
    return false;
}

int usage(FILE* out) {
    std::fprintf(out, "usage: ostrelle-po [--postoffice FOLDER] COMMAND ...\ncommands:\n");
    for (const auto& [name, command] : registry()) std::fprintf(out, "  ostrelle-po %s\n", command.usage.c_str());
    return out == stdout ? 0 : 2;
}

// The command named by the first two words, else by the first one.
const Command* findCommand(const std::vector<std::string>& words, size_t& used) {
    if (words.size() >= 2) {
        auto found = registry().find(words[0] + " " + words[1]);
        if (found != registry().end()) {
            used = 2;
            return &found->second;
        }
    }
    auto found = registry().find(words[0]);
    if (found == registry().end()) return nullptr;
    used = 1;
    return &found->second;
}

bool isGroup(const std::string& word) {
    for (const auto& [name, command] : registry())
        if (name.rfind(word + " ", 0) == 0) return true;
    return false;
}

int runCommand(const Command& command, const std::vector<std::string>& words,
               const std::optional<std::string>& folder) {
    Arguments arguments(words, command.valueOptions, command.flagOptions);
    if (!arguments.error().empty()) return refuse(arguments.error() + " (usage: ostrelle-po " + command.usage + ")");
    if (arguments.positional().size() != command.positionalCount)
        return refuse("wrong number of arguments (usage: ostrelle-po " + command.usage + ")");
    postoffice::PostOffice office(folder ? std::filesystem::path(*folder) : postoffice::PostOffice::defaultFolder());
    if (command.needsPostOffice) office.checkReachable();
    return command.run(arguments, office);
}

}  // namespace

Arguments::Arguments(const std::vector<std::string>& words, const std::vector<std::string>& valueOptions,
                     const std::vector<std::string>& flagOptions) {
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size() && error_.empty(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || word.rfind("--", 0) != 0) {
            positional_.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = word.substr(2);
        std::optional<std::string> inlineValue;
        if (size_t equals = name.find('='); equals != std::string::npos) {
            inlineValue = name.substr(equals + 1);
            name.resize(equals);
        }
        if (contains(flagOptions, name) && !inlineValue) {
            flags_.push_back(name);
        } else if (!contains(valueOptions, name)) {
            error_ = "unknown option --" + printable(name);
        } else if (inlineValue) {
            values_[name] = *inlineValue;
        } else if (i + 1 < words.size()) {
            values_[name] = words[++i];
        } else {
            error_ = "option --" + name + " needs a value";
        }
    }
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool Arguments::flag(const std::string& name) const { return contains(flags_, name); }

CommandRegistration::CommandRegistration(Command command) {
    std::string name = command.name;
    registry().emplace(name, std::move(command));
}

const std::map<std::string, Command>& commands() { return registry(); }

int fail(const std::string& message) {
    std::fprintf(stderr, "ostrelle-po: %s\n", printable(message).c_str());
    return 1;
}

int refuse(const std::string& message) {
    fail(message);
    return 2;
}

std::string printable(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) c = ' ';
    }
    return shown;
}

std::string localMinute(std::time_t time) {
    struct tm local {};
    char text[32] = {};
    if (localtime_r(&time, &local) == nullptr || std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local) == 0)
        return "?";
    return text;
}

}  // namespace po

int main(int argc, char** argv) {
    using namespace po;
    std::vector<std::string> words(argv + 1, argv + argc);
    std::optional<std::string> folder;
    while (!words.empty() && words[0].rfind("--", 0) == 0) {
        if (words[0] == "--help" || words[0] == "-h") return usage(stdout);
        if (words[0] != "--postoffice") return refuse("unknown option " + words[0]);
        if (words.size() < 2) return refuse("option --postoffice needs a folder");
        folder = words[1];
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.empty()) return usage(stderr);
    if (words[0] == "help") return usage(stdout);
    size_t used = 0;
    const Command* command = findCommand(words, used);
    if (command == nullptr) {
        fail((isGroup(words[0]) ? "missing or unknown subcommand of \"" : "unknown command \"") + words[0] + "\"");
        return usage(stderr);
    }
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(used));
    try {
        return runCommand(*command, words, folder);
    } catch (const postoffice::Error& error) {
        return fail(error.what());
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
