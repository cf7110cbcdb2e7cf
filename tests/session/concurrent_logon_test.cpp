// Sessions opened and closed in many threads at once: each open gets its own account's
// mail session and name-service session, never another thread's.
#include "postoffice_fixture.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int threadsPerAccount = 4;
// Two accounts with 4 threads of 500 opens each make 8 threads and 4000 opens in all.
constexpr int opensPerThread = 500;

class ConcurrentLogon : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice", "Alice Liddell");
        addUser("bob", "Bob Dodgson");
        deliver("alice", "From: x@example.org\nSubject: for alice\n\nhi\n");
        deliver("bob", "From: x@example.org\nSubject: for bob\n\nhi\n");
    }
};

// The subject of the first message of the session's inbox: whose mail the session reads.
std::string firstSubject(VimSession* session) {
    VimContainer* inbox = nullptr;
    if (VIMOPENMESSAGECONTAINER(session, nullptr, &inbox) != VIM_SUCCESS) return "(no inbox)";
    char subject[256] = "";
    VimAttributeDescriptor wanted{VIM_HEADER_SUBJECT, sizeof subject, subject};
    VimReference position{};
    uint16_t count = 1;
    uint16_t more = 0;
    VimStatus status = VIMENUMERATEMESSAGES(inbox, &position, 1, 1, &wanted, &count, VIM_FILTER_NONE, nullptr, 0, &more);
    // Closed before the status is looked at, so a failed enumeration leaves no container open.
    VIMCLOSEMESSAGECONTAINER(inbox);
    // Success alone is not enough: unless count is 1, the buffer holds no message's subject. The
    // text is copied into the returned string before the local buffer goes.
    return status == VIM_SUCCESS && count == 1 ? subject : "(no message)";
}

std::string entityName(VimSession* session) {
    VimName name{};
    // The fallback text matches no row, so a failed call is counted as a wrong name.
    return VIMGETENTITYNAME(session, &name) == VIM_SUCCESS ? name.value : "(no name)";
}

TEST_F(ConcurrentLogon, ThreadsOfTwoAccountsEachGetTheirOwnSessions) {
    struct Row {
        const char* login;
        const char* subject;
        const char* name;
    };
    const Row rows[] = {{"alice", "for alice", "Alice Liddell"}, {"bob", "for bob", "Bob Dodgson"}};
    // Raised by several threads at once, hence atomic.
    std::atomic<int> failedOpens{0};
    std::atomic<int> wrongMail{0};
    std::atomic<int> wrongName{0};
    std::vector<std::thread> threads;
    for (const Row& row : rows)
        for (int t = 0; t < threadsPerAccount; ++t)
            threads.emplace_back([&, row] {
                // row is copied into the thread while the counters are shared by reference. The
                // inbox is read when i is 0, 8 and so on up to 496, so 63 times per thread.
                for (int i = 0; i < opensPerThread; ++i) {
                    VimSession* session = nullptr;
                    if (VIMOPENSESSION(nullptr, row.login, nullptr, 0, VIM_SESSION_OPTION, &session) != VIM_SUCCESS) {
                        // There is no session to check or close in this round, and the failure is
                        // counted once, not again as wrong mail or a wrong name.
                        ++failedOpens;
                        continue;
                    }
                    // Every few opens the inbox too: it costs more than the name.
                    if (i % 8 == 0 && firstSubject(session) != row.subject) ++wrongMail;
                    if (entityName(session) != row.name) ++wrongName;
                    VIMCLOSESESSION(session);
                }
            });
    // Until the joins the counters may still change, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failedOpens, 0);
    EXPECT_EQ(wrongMail, 0);
    EXPECT_EQ(wrongName, 0);
}

}  // namespace
