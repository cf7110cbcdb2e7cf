/*
 * Splits a command's words into options and positional words, or gives the text of the usage error
 * that stopped it. Each option gets a code from its index in the table, and the parser turns that
 * code back into the option and files the value under its name. getopt_long works through
 * process-wide variables (optind, optarg, optopt), so parses must not overlap. The help text comes
 * from the same options, and closing standard output is a program's last step.
 */
#include "command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace command_line {

namespace {

// getopt_long reports an option by its index in the table; -h is the one short option.
constexpr int helpCode = 'h';
// Above every character code, so an index cannot be mistaken for 'h', ':' or '?': the third option
// is reported as 258.
constexpr int firstLongCode = 256;

std::vector<struct option> longOptions(const std::vector<Option>& options) {
    std::vector<struct option> table;
    for (size_t i = 0; i < options.size(); ++i)
        table.push_back({options[i].name, options[i].takesValue ? required_argument : no_argument, nullptr,
                         firstLongCode + static_cast<int>(i)});
    table.push_back({"help", no_argument, nullptr, helpCode});
    table.push_back({nullptr, 0, nullptr, 0});
    return table;
}

// The option word getopt_long stopped at, as the user typed it, without any "=value".
std::string offendingWord(char** argv, int index) {
    std::string word = argv[index - 1];
    return word.substr(0, word.find('='));
}

// getopt_long's '?': an option it does not know, or a flag given a value. A long option is
// named as typed; a short one by its letter, since several may share a word.
std::string unknownOptionError(const std::string& typed) {
    // optopt tells the cases apart: the letter of an unknown short option, 0 for an unknown long
    // one, the table's code for a flag given a value. --help=1 sets 'h' and so must go on to the
    // check for '='.
    if (optopt > 0 && optopt < firstLongCode && optopt != helpCode)
        return std::string("unknown option -") + static_cast<char>(optopt);
    std::string name = typed.substr(0, typed.find('='));
    bool known = optopt >= firstLongCode || optopt == helpCode;
    if (known && name.size() != typed.size()) return "option " + name + " takes no value";
    return "unknown option " + name;
}

}  // namespace

const std::vector<std::string>& Arguments::values(const std::string& name) const {
    static const std::vector<std::string> none;
    auto found = options_.find(name);
    return found == options_.end() ? none : found->second;
}

std::optional<std::string> Arguments::value(const std::string& name) const {
    // A repeated option counts with its last value: --to a --to b gives b.
    const auto& all = values(name);
    if (all.empty()) return std::nullopt;
    return all.back();
}

bool Arguments::flag(const std::string& name) const { return options_.count(name) != 0; }

// Arguments names this struct as its friend, so it must stay in this namespace, outside the
// unnamed one.
struct Parser {
    static Parsed run(const std::vector<std::string>& words, const std::vector<Option>& options, Order order) {
        Parsed parsed;
        // getopt_long skips argv[0], so a name has to stand there. storage must not grow once argv
        // points into it.
        std::vector<std::string> storage{"ostrelle"};
        storage.insert(storage.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : storage) argv.push_back(word.data());
        argv.push_back(nullptr);
        const std::vector<struct option> table = longOptions(options);
        const int argc = static_cast<int>(storage.size());
        // ':' first: a missing value is told apart from an unknown option; messages are ours.
        optind = 0;
        // Zero in optind, rather than 1, makes getopt_long also forget a place inside a word where
        // an earlier parse stopped.
        opterr = 0;
        // '+' stops at the first positional word: in "--user reader list --x" both list and --x
        // stay positional. Without it getopt_long moves positional words behind the options, where
        // optind then points.
        for (int code; (code = getopt_long(argc, argv.data(), order == Order::optionsFirst ? "+:h" : ":h", table.data(), nullptr)) != -1;) {
            if (code == helpCode) {
                parsed.helpAsked = true;
            } else if (code == ':') {
                parsed.error = "option " + offendingWord(argv.data(), optind) + " needs a value";
                return parsed;
            } else if (code == '?') {
                parsed.error = unknownOptionError(argv[static_cast<size_t>(optind - 1)]);
                return parsed;
            } else {
                const Option& option = options[static_cast<size_t>(code - firstLongCode)];
                // A flag stores an empty value, because flag() looks only for the name.
                parsed.arguments.options_[option.name].push_back(option.takesValue ? optarg : "");
            }
        }
        for (int i = optind; i < argc; ++i) parsed.arguments.positional_.push_back(argv[static_cast<size_t>(i)]);
        return parsed;
    }
};

Parsed parse(const std::vector<std::string>& words, const std::vector<Option>& options, Order order) {
    return Parser::run(words, options, order);
}

std::string optionHelp(const std::vector<Option>& options) {
    std::string text;
    auto line = [&text](const std::string& left, const char* help) {
        text += "  " + left;
        text += std::string(left.size() < 24 ? 24 - left.size() : 1, ' ');
        text += help;
        text += "\n";
    };
    for (const Option& option : options)
        line(std::string("--") + option.name + (option.takesValue ? std::string(" ") + option.valueName : ""),
             option.help);
    line("-h, --help", "show this help and exit");
    return text;
}

bool closeStandardOutput(const char* program) {
    errno = 0;
    std::cout.flush();
    std::fflush(stdout);
    // Taken before later calls can change errno. A write that failed earlier may show only in the
    // stream's state and leave 0 here, which is then reported as EIO.
    int reason = errno;
    bool lost = !std::cout.good() || std::ferror(stdout) != 0;
    // ferror has to be asked before this, as stdout cannot be used once closed.
    if (std::fclose(stdout) != 0) {
        lost = true;
        reason = errno;
    }
    if (!lost) return true;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(reason != 0 ? reason : EIO));
    return false;
}

}  // namespace command_line
