// ostrelle-po's commands: each file registers its own with a static CommandRegistration, so
// a command group is added by adding a file.
#pragma once

#include "command_line.h"
#include "postoffice.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace po {

using command_line::Arguments;

struct Command {
    std::string name;                       // one to three words: "init", "user add"
    std::string usage;                      // after "ostrelle-po ", for the help text
    std::vector<std::string> valueOptions;  // options taking a value, without "--"
    std::vector<std::string> flagOptions;   // options taking none
    size_t positionalCount = 0;             // exact number of positional words
    bool needsPostOffice = true;            // false: runs also where there is none (init, deliver)
    std::function<int(const Arguments&, postoffice::PostOffice&)> run;
    size_t optionalPositionalCount = 0;     // positional words that may follow those
};

struct CommandRegistration {
    explicit CommandRegistration(Command command);
};

const std::map<std::string, Command>& commands();

// Prints "ostrelle-po: message" on standard error; returns the exit status 1.
int fail(const std::string& message);
// The same for arguments that make no sense; returns the exit status 2.
int refuse(const std::string& message);
// Text safe to show on a terminal: control characters become spaces.
std::string printable(std::string_view text);
// "YYYY/MM/DD HH:MM" in local time.
std::string localMinute(std::time_t time);

}  // namespace po
