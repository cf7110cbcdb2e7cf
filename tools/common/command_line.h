// What both tools share on the command line: options parsed with getopt_long from one table
// per command, the help text made from that table, and the check that standard output took
// everything written to it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace command_line {

struct Option {
    const char* name;       // long name, without "--"
    bool takesValue;        // "--name VALUE" or "--name=VALUE"; otherwise a flag
    const char* valueName;  // shown in the help, "ADDRESS"; null for a flag
    const char* help;       // one line
};

// Options and positional words after the command's name, in the order given.
class Arguments {
public:
    // Values of --name in the order given; empty when absent.
    const std::vector<std::string>& values(const std::string& name) const;
    std::optional<std::string> value(const std::string& name) const;
    bool flag(const std::string& name) const;
    const std::vector<std::string>& positional() const { return positional_; }

private:
    friend struct Parser;
    std::map<std::string, std::vector<std::string>> options_;
    std::vector<std::string> positional_;
};

// What parsing found: the arguments, or the usage error that stopped it.
struct Parsed {
    Arguments arguments;
    std::string error;      // "unknown option --x", "option --to needs a value"
    bool helpAsked = false;  // -h or --help
};

// mixed: options and positional words in any order (a command's words). optionsFirst: the
// options end at the first positional word (a program's own options before the command).
enum class Order { mixed, optionsFirst };

// Parses words (the program name not among them) against options, getopt_long's way: "--"
// ends the options, "-h" and "--help" are known to every command.
Parsed parse(const std::vector<std::string>& words, const std::vector<Option>& options,
             Order order = Order::mixed);

// Lines "  --name VALUE   help" for each option, with -h/--help last.
std::string optionHelp(const std::vector<Option>& options);

// Flushes and closes standard output. False after printing "program: cannot write to
// standard output: reason" when anything written to it was lost (a full disk, a closed pipe).
bool closeStandardOutput(const char* program);

}  // namespace command_line
