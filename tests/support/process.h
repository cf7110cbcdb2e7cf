// Runs a program (a tool of the build, python3 for interoperability tests) with the
// test's environment and collects what it printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ProcessResult {
    int exitCode = -1;  // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs program (a path, or a name looked up in PATH) with arguments, standard input read
// from input, and the "NAME=value" entries of environment added to the test's environment.
// exitCode 127 when it could not be started.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input = "", const std::vector<std::string>& environment = {});

// An unprivileged local user for tests that need a second user (run as root): made with
// useradd unless it is there, tried again while another test holds the user database.
// Nothing when no user can be made.
struct LocalUser {
    unsigned uid;
    unsigned gid;
};
std::optional<LocalUser> makeLocalUser(const std::string& name);
void removeLocalUser(const std::string& name);
