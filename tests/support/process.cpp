/*
 * Runs a child process with its standard streams tied to temporary files and returns its exit code
 * and output. With files instead of pipes neither side can block on a full buffer, so the parent
 * simply waits and reads the output once the child has ended. The local user functions drive
 * useradd and userdel through the same call.
 */
#include "process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

std::string temporaryFile(const std::string& text) {
    char name[] = "/tmp/ostrelle-process-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return {};
    if (!text.empty() && write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) name[0] = '\0';
    close(fd);
    return name;
}

std::string takeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::remove(name.c_str());
    return text;
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::vector<std::string>& environment) {
    ProcessResult result;
    std::string in = temporaryFile(input), out = temporaryFile(""), err = temporaryFile("");
    pid_t child = fork();
    if (child == 0) {
        int inFd = open(in.c_str(), O_RDONLY), outFd = open(out.c_str(), O_WRONLY), errFd = open(err.c_str(), O_WRONLY);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        // putenv keeps the pointer, not a copy; the strings live on until execvp. This runs in the
        // child, so the test's own environment stays as it was.
        for (const std::string& entry : environment) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // Reached only when execvp fails. _exit skips the exit handlers and unflushed output
        // inherited from the parent, which would otherwise run or appear twice.
        _exit(127);
    }
    int status = 0;
    // A failed fork or a child ended by a signal leaves exitCode at -1.
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::remove(in.c_str());
    result.out = takeFile(out);
    result.err = takeFile(err);
    return result;
}

std::optional<LocalUser> makeLocalUser(const std::string& name) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // The lookup comes first, so an existing user needs no root, and one made by useradd is
        // found in the next round.
        if (const passwd* found = getpwnam(name.c_str())) return LocalUser{found->pw_uid, found->pw_gid};
        if (geteuid() != 0) return std::nullopt;
        runProcess("useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name});
        usleep(100000);
    }
    return std::nullopt;
}

void removeLocalUser(const std::string& name) { runProcess("userdel", {name}); }
