// Two processes of one user creating entries in the user's personal book at the same time
// lose none of them.
#include "name_service_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace nstest;

namespace {

class ConcurrencyTest : public NameServiceTest {
protected:
    static constexpr int entriesPerProcess = 25;

    // Runs in a forked child: its own logon, so its own database connection. Exits with
    // the number of entries it could not create.
    [[noreturn]] void createEntries(const std::string& login, const std::string& prefix, int startSignal) {
        char go = 0;
        if (read(startSignal, &go, 1) < 0) _exit(100);
        NSHANDLE mail = 0;
        NSHANDLE session = 0;
        postoffice::setWorkstationUser(login);
        if (LOGON(nullptr, nullptr, nullptr, nullptr, 3, 8, nullptr, &mail) != NS_SUCCESS ||
            NSBEGINSESSION(mail, &session) != NS_SUCCESS)
            _exit(101);
        const Bytes personalBook = book(true, session);
        int failed = 0;
        for (int i = 0; i < entriesPerProcess; ++i)
            if (createUser(personalBook, prefix + std::to_string(i), "", session) != NS_SUCCESS) ++failed;
        _exit(failed);
    }
};

TEST_F(ConcurrencyTest, TwoProcessesCreatingAtOnceLoseNoEntry) {
    const Bytes personalBook = book(true);
    int signal[2];
    ASSERT_EQ(pipe(signal), 0);
    std::vector<pid_t> children;
    for (const char* prefix : {"first-", "second-"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(signal[1]);
            createEntries("alice", prefix, signal[0]);
        }
        children.push_back(child);
    }
    close(signal[0]);
    close(signal[1]);  // both start now
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "entries a child could not create";
    }
    const auto entries = entriesOf(personalBook);
    EXPECT_EQ(entries.size(), 2u * entriesPerProcess);
    for (const char* prefix : {"first-", "second-"}) {
        SCOPED_TRACE(prefix);
        int found = 0;
        for (const ListEntry& entry : entries) found += entry.name.rfind(prefix, 0) == 0 ? 1 : 0;
        EXPECT_EQ(found, entriesPerProcess);
    }
}

}  // namespace
