// ostrelle watch from end to end: messages delivered while it runs are listed as they
// arrive, also two in the same minute, and SIGINT ends it logged off.
#include "postoffice_fixture.h"
#include "process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";
// Only a guard against a hang: nothing here is timed.
constexpr auto patience = std::chrono::seconds(60);

// The client running "watch" with its standard output on a pipe.
class WatchProcess {
public:
    explicit WatchProcess(const fs::path& temporaryFolder) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("TMPDIR", temporaryFolder.c_str(), 1);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            signal(SIGINT, SIG_DFL);
            dup2(pipeFds[1], STDOUT_FILENO);
            int null = open("/dev/null", O_RDONLY);
            dup2(null, STDIN_FILENO);
            close(pipeFds[0]);
            execl(client.c_str(), client.c_str(), "--user", "reader", "watch", "--interval", "1", nullptr);
            _exit(127);
        }
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~WatchProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Whether it is waiting between looks: blocked in sigtimedwait, as /proc tells.
    bool waiting() const {
        std::ifstream syscall("/proc/" + std::to_string(pid_) + "/syscall");
        long number = -1;
        return syscall >> number && number == SYS_rt_sigtimedwait;
    }
    bool waitUntilWaiting() const {
        for (Clock::time_point start = Clock::now(); Clock::now() - start < patience;) {
            if (waiting()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The next line it prints; empty when none comes.
    std::string nextLine() {
        for (Clock::time_point start = Clock::now(); Clock::now() - start < patience;) {
            size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, 1000) <= 0) continue;
            char chunk[512];
            ssize_t got = read(out_, chunk, sizeof chunk);
            if (got <= 0) return "";
            buffered_.append(chunk, static_cast<size_t>(got));
        }
        return "";
    }
    // Sends sig and gives the exit status, -1 when it did not exit by itself.
    int stop(int sig) {
        kill(pid_, sig);
        int status = 0;
        pid_t done = waitpid(pid_, &status, 0);
        pid_ = -1;
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string rest() {
        std::string text = buffered_;
        char chunk[512];
        for (ssize_t got; (got = read(out_, chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffered_;
};

class ClientWatch : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("reader");
        temporaryFolder_ = root() / "tmp";
        fs::create_directories(temporaryFolder_);
    }
    void deliverTo(const std::string& subject) {
        deliver("reader", "From: Ann <ann@example.org>\nTo: reader@ostrelle.local\nSubject: " + subject + "\n\nbody\n");
    }
    fs::path temporaryFolder_;
};

TEST_F(ClientWatch, ListsEachArrivalAndEndsLoggedOffOnSigint) {
    deliverTo("there before");
    WatchProcess watch(temporaryFolder_);
    ASSERT_TRUE(watch.waitUntilWaiting());
    deliverTo("first arrival");
    std::string first = watch.nextLine();
    EXPECT_EQ(first.substr(0, 7), "   2 N ") << first;
    EXPECT_NE(first.find("Ann <ann@example.org>"), std::string::npos) << first;
    EXPECT_NE(first.find("first arrival"), std::string::npos) << first;
    // Most likely in the same minute as the first, which the new-mail query cannot tell apart.
    deliverTo("second arrival");
    std::string second = watch.nextLine();
    EXPECT_EQ(second.substr(0, 7), "   3 N ") << second;
    EXPECT_NE(second.find("second arrival"), std::string::npos) << second;

    ASSERT_TRUE(watch.waitUntilWaiting());
    EXPECT_EQ(watch.stop(SIGINT), 0);
    EXPECT_EQ(watch.rest(), "");
    // Nothing left in $TMPDIR: a watch writes no file there.
    EXPECT_TRUE(fs::is_empty(temporaryFolder_));
}

TEST_F(ClientWatch, AnIntervalIsAWholeNumberOfSeconds) {
    for (const char* interval : {"0", "-1", "1.5", "x", "86401"}) {
        SCOPED_TRACE(interval);
        ProcessResult result = runProcess(client, {"--user", "reader", "watch", "--interval", interval});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("--interval takes a number of seconds"), std::string::npos) << result.err;
    }
}

}  // namespace
