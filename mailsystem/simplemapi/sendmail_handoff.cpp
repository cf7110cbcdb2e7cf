/*
 * Runs a mail program as a child process with the message as its standard input and waits for it
 * to end. Any failure throws, and deliverToAll commits the local mailboxes only after this
 * returns.
 */
#include "sendmail_handoff.h"

#include "failure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace simplemapi {

namespace {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

void handToSendmail(const std::filesystem::path& program, const std::string& from,
                    const std::vector<std::string>& recipients, int fd) {
    // The child shares this descriptor's file offset, which writing the message has moved, so
    // without the rewind it would not read from the start.
    if (::lseek(fd, 0, SEEK_SET) != 0) fail(MAPI_E_FAILURE);
    // Every address comes after "--", so none can be taken for an option.
    std::vector<std::string> words{program.string(), "-i", "-f", from, "--"};
    words.insert(words.end(), recipients.begin(), recipients.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must stay unchanged until the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), fd, STDIN_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], actions.get(), nullptr, argv.data(), environ) != 0) fail(MAPI_E_FAILURE);
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR only repeats it.
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) fail(MAPI_E_FAILURE);
    // A child killed by a signal has no exit code, hence WIFEXITED first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail(MAPI_E_FAILURE);
}

}  // namespace simplemapi
