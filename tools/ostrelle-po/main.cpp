// ostrelle-po: administers a post office (accounts, mailboxes, the directory).
#include "command.h"
#include "ostrelle_version.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>

namespace po {

namespace {

// Recognised only before the command's name, since runProgram parses them with optionsFirst; words
// from the command on are left for the command's own option table.
const std::vector<command_line::Option> programOptions = {
    {"postoffice", true, "FOLDER", "the post office (default: $OSTRELLE_POSTOFFICE)"},
    {"version", false, nullptr, "show the version and exit"},
};

// The table is a local static so that it is built on first use. Registrations are static objects
// in several files, whose initialisation order is not fixed, and a plain global map could be
// filled before its own constructor had run.
std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> table;
    return table;
}

// The stream decides both text and status: help that was asked for goes to stdout with the options
// and gives 0, while a usage error goes to stderr without them and gives 2.
int usage(FILE* out) {
    std::fprintf(out, "usage: ostrelle-po [--postoffice FOLDER] COMMAND ...\ncommands:\n");
    for (const auto& [name, command] : registry()) std::fprintf(out, "  ostrelle-po %s\n", command.usage.c_str());
    if (out == stdout)
        std::fprintf(out, "options:\n%s\"ostrelle-po COMMAND --help\" describes a command.\n",
                     command_line::optionHelp(programOptions).c_str());
    return out == stdout ? 0 : 2;
}

// The command's options as the shared parser takes them.
std::vector<command_line::Option> optionTable(const Command& command) {
    // The help texts stay empty because runCommand answers --help with the command's usage line
    // and does not print this table.
    std::vector<command_line::Option> table;
    for (const std::string& name : command.valueOptions) table.push_back({name.c_str(), true, "VALUE", ""});
    for (const std::string& name : command.flagOptions) table.push_back({name.c_str(), false, nullptr, ""});
    return table;
}

// The command named by the most of the first three words.
const Command* findCommand(const std::vector<std::string>& words, size_t& used) {
    // Must be at least the word count of the longest registered name, as "group member add"; a
    // longer name would never be found.
    constexpr size_t longestName = 3;
    // Longest first, so a longer name wins over a shorter one that begins it. For "user add ann"
    // the three words match nothing, then "user add" does and used becomes 2. When nothing
    // matches, used is left as it was.
    for (size_t length = std::min(words.size(), longestName); length > 0; --length) {
        std::string name = words[0];
        for (size_t i = 1; i < length; ++i) name += " " + words[i];
        auto found = registry().find(name);
        if (found == registry().end()) continue;
        used = length;
        return &found->second;
    }
    return nullptr;
}

// The added space demands a whole first word: "user" matches "user add", but "use" does not. The
// answer only chooses the wording of runProgram's error.
bool isGroup(const std::string& word) {
    for (const auto& [name, command] : registry())
        if (name.rfind(word + " ", 0) == 0) return true;
    return false;
}

// Parse errors, --help and wrong counts are dealt with before the PostOffice is constructed, so
// they need no post office at all.
int runCommand(const Command& command, const std::vector<std::string>& words,
               const std::optional<std::string>& folder) {
    command_line::Parsed parsed = command_line::parse(words, optionTable(command));
    if (!parsed.error.empty()) return refuse(parsed.error + " (usage: ostrelle-po " + command.usage + ")");
    if (parsed.helpAsked) {
        std::printf("usage: ostrelle-po %s\n", command.usage.c_str());
        return 0;
    }
    const Arguments& arguments = parsed.arguments;
    const size_t given = arguments.positional().size();
    // With 0 required and 1 optional word, as for "group list", 0 or 1 words pass and 2 are
    // refused. Commands rely on this when they index positional() unchecked.
    if (given < command.positionalCount || given > command.positionalCount + command.optionalPositionalCount)
        return refuse("wrong number of arguments (usage: ostrelle-po " + command.usage + ")");
    postoffice::PostOffice office(folder ? std::filesystem::path(*folder) : postoffice::PostOffice::defaultFolder());
    // A failure thrown here ends as status 1 in runProgram. The deliver command opts out and makes
    // this call inside its own try block, so that its caller gets a temporary-failure status.
    if (command.needsPostOffice) office.checkReachable();
    return command.run(arguments, office);
}

}  // namespace

CommandRegistration::CommandRegistration(Command command) {
    std::string name = command.name;
    // emplace keeps an entry that is already there, so of two registrations with the same name the
    // first to run stays. Names must therefore be unique across files.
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

// Replaces byte for byte, so a tab or line break inside a value cannot split the tab-separated
// rows. Bytes from 0x80 up pass unchanged, which keeps UTF-8 text whole; the unsigned cast
// matters, as a negative char would count as below 0x20.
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

int runProgram(std::vector<std::string> words) {
    command_line::Parsed parsed = command_line::parse(words, programOptions, command_line::Order::optionsFirst);
    if (!parsed.error.empty()) return refuse(parsed.error);
    if (parsed.helpAsked) return usage(stdout);
    if (parsed.arguments.flag("version")) {
        std::printf("ostrelle-po %s\n", OSTRELLE_VERSION);
        return 0;
    }
    std::optional<std::string> folder = parsed.arguments.value("postoffice");
    words = parsed.arguments.positional();
    if (words.empty()) return usage(stderr);
    if (words[0] == "help") return usage(stdout);
    size_t used = 0;
    const Command* command = findCommand(words, used);
    if (command == nullptr) {
        fail((isGroup(words[0]) ? "missing or unknown subcommand of \"" : "unknown command \"") + words[0] + "\"");
        return usage(stderr);
    }
    // Leaves only the command's own words: "user add ann" with used 2 becomes "ann".
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(used));
    try {
        return runCommand(*command, words, folder);
    } catch (const postoffice::Error& error) {
        return fail(error.what());
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

}  // namespace po

int main(int argc, char** argv) {
    int status = po::runProgram({argv + 1, argv + argc});
    // Buffered output may fail only when it is flushed, for example on a full disk, so a lost
    // listing must still change the exit status. A status that is already nonzero is kept, because
    // deliver's values carry meaning for its caller.
    if (!command_line::closeStandardOutput("ostrelle-po") && status == 0) status = 1;
    return status;
}
