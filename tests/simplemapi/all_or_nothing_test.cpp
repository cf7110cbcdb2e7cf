// A message to several mailboxes reaches all of them or none: when one mailbox refuses,
// and when the sending process is killed at any moment.
#include "mapi_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr int kMailboxes = 10;

class AllOrNothingTest : public SimpleMapiTest {
protected:
    void SetUp() override {
        SimpleMapiTest::SetUp();
        for (int i = 0; i < kMailboxes; ++i) logins_.push_back("user" + std::to_string(i));
        for (const std::string& login : logins_) addUser(login);
    }
    Letter letterToAll(const char* subject) const {
        Letter letter{subject, "hello all\n", {}, {}};
        for (const std::string& login : logins_) letter.recipients.push_back({MAPI_TO, nullptr, login.c_str()});
        return letter;
    }
    // The subjects of the messages in login's mailbox.
    std::multiset<std::string> subjects(const std::string& login) {
        std::multiset<std::string> found;
        for (const postoffice::MessageEntry& entry : postOffice().mailbox(login).messages()) {
            std::string text = fileBytes(entry.path);
            size_t start = text.find("Subject: ");
            found.insert(start == std::string::npos ? "" : text.substr(start, text.find('\n', start) - start));
        }
        return found;
    }
    size_t filesIn(const fs::path& folder) {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    std::vector<std::string> logins_;
};

TEST_F(AllOrNothingTest, AMailboxThatRefusesStopsEveryCopy) {
    LHANDLE alice = logon("alice");
    for (int refusing : {0, kMailboxes / 2, kMailboxes - 1}) {
        SCOPED_TRACE(logins_[refusing]);
        fs::path tmp = maildir(logins_[refusing]) / "tmp";
        fs::remove(tmp);
        std::ofstream(tmp) << "no folder: nothing can be written here";
        EXPECT_EQ(letterToAll("refused").send(alice), MAPI_E_FAILURE);
        for (const std::string& login : logins_) {
            EXPECT_EQ(messageFiles(login), 0u) << login;
            if (login != logins_[refusing]) {
                EXPECT_EQ(filesIn(maildir(login) / "tmp"), 0u) << login;
            }
        }
        fs::remove(tmp);
        fs::create_directory(tmp);
    }
    EXPECT_EQ(letterToAll("delivered").send(alice), SUCCESS_SUCCESS);
    for (const std::string& login : logins_) EXPECT_EQ(messageFiles(login), 1u) << login;
}

// A child sends one message after another to every mailbox and is killed at a random
// moment; the next process to open the post office finishes what was recorded. Every
// mailbox then holds the same messages.
TEST_F(AllOrNothingTest, KilledSendersDeliverToAllOrNone) {
    constexpr int kRounds = 30;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> wait(1, 80);
    // The killed senders' private folders stay behind: keep them in the test's own folder.
    const fs::path childTemp = root() / "senders-tmp";
    fs::create_directory(childTemp);
    for (int round = 0; round < kRounds; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("TMPDIR", childTemp.c_str(), 1);
            LHANDLE session = 0;
            if (MAPILogon(0, "alice", nullptr, 0, 0, &session) != SUCCESS_SUCCESS) ::_exit(2);
            for (int n = 0;; ++n) {
                std::string subject = "round " + std::to_string(round) + " message " + std::to_string(n);
                if (letterToAll(subject.c_str()).send(session) != SUCCESS_SUCCESS) ::_exit(3);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the sender stopped by itself: " << status;
    }
    postoffice::PostOffice next(postOfficeFolder());
    next.database();  // what opening the post office finishes
    ASSERT_EQ(letterToAll("after the crashes").send(logon("alice")), SUCCESS_SUCCESS);
    std::multiset<std::string> first = subjects(logins_.front());
    EXPECT_EQ(first.count("Subject: after the crashes"), 1u);
    for (const std::string& login : logins_) EXPECT_EQ(subjects(login), first) << login;
}

}  // namespace
