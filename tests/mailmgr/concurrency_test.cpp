// Two processes creating entries in one book at the same time lose none of them.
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
        const Bytes publicBook = book(false, session);
        int failed = 0;
        for (int i = 0; i < entriesPerProcess; ++i)
            if (createUser(publicBook, prefix + std::to_string(i), "", session) != NS_SUCCESS) ++failed;
        _exit(failed);
    }
};

TEST_F(ConcurrencyTest, TwoProcessesCreatingAtOnceLoseNoEntry) {
    const Bytes publicBook = book(false);
    int signal[2];
    ASSERT_EQ(pipe(signal), 0);
    std::vector<pid_t> children;
    for (const char* login : {"bob", "carol"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(signal[1]);
            createEntries(login, std::string(login) + "-entry-", signal[0]);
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
    const auto entries = entriesOf(publicBook);
    EXPECT_EQ(entries.size(), 3u + 2 * entriesPerProcess);
    for (const char* prefix : {"bob-entry-", "carol-entry-"}) {
        SCOPED_TRACE(prefix);
        int found = 0;
        for (const ListEntry& entry : entries) found += entry.name.rfind(prefix, 0) == 0 ? 1 : 0;
        EXPECT_EQ(found, entriesPerProcess);
    }
}

}  // namespace
