#include "mailhooks.h"
#include "postoffice_fixture.h"
#include "session/session_record.h"
#include "simplemapi.h"
#include "vim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// 2026/01/01 00:00 UTC: messages are placed in minutes from here by their Maildir names.
constexpr long baseSeconds = 1767225600;

// The new-mail mark lives as long as the library, across the tests of one process, so
// every test logs on as accounts of its own.
std::string freshLogin(const char* stem) {
    static int made = 0;
    return stem + std::to_string(++made);
}

class NewMailTest : public PostOfficeTest {
protected:
    void TearDown() override {
        for (VimSession* session : sessions_) EXPECT_EQ(VIMCLOSESESSION(session), VIM_SUCCESS);
        PostOfficeTest::TearDown();
    }

    VimSession* openSession(const std::string& login) {
        VimSession* session = nullptr;
        EXPECT_EQ(VIMOPENSESSION(nullptr, login.c_str(), nullptr, 0, VIM_SESSION_OPTION, &session), VIM_SUCCESS);
        if (session != nullptr) sessions_.push_back(session);
        return session;
    }
    // A new account with a session of its own.
    VimSession* openAccount(const char* stem, std::string& login) {
        login = freshLogin(stem);
        addUser(login);
        return openSession(login);
    }

    // Writes a message into login's Maildir as a mail transport would, received at
    // baseSeconds + seconds; read ones go to cur/ with the S flag. Returns its path.
    fs::path place(const std::string& login, long seconds, bool unread = true) {
        std::string name = std::to_string(baseSeconds + seconds) + ".M" + std::to_string(++placed_) + "P1Q1.test";
        fs::path temporary = maildir(login) / "tmp" / name;
        std::ofstream(temporary, std::ios::binary) << "From: ann@example.org\r\nSubject: at " << seconds
                                                  << "\r\n\r\nBody.\r\n";
        fs::path final = unread ? maildir(login) / "new" / name : maildir(login) / "cur" / (name + ":2,S");
        fs::rename(temporary, final);
        return final;
    }
    // Takes the S flag off a message in cur/, as a client that marks it unread again does.
    static void markUnread(const fs::path& path) {
        std::string name = path.filename().string();
        fs::rename(path, path.parent_path() / name.substr(0, name.size() - 1));
    }
    size_t unreadCount(const std::string& login) {
        size_t unread = 0;
        for (const postoffice::MessageEntry& entry : postOffice().mailbox(login).messages()) unread += entry.unread();
        return unread;
    }

    static uint16_t query(VimSession* session) {
        uint16_t newMail = 7;
        EXPECT_EQ(VIMQUERYNEWMESSAGES(session, &newMail), VIM_SUCCESS);
        return newMail;
    }

    std::vector<VimSession*> sessions_;
    int placed_ = 0;
};

TEST_F(NewMailTest, AnswersByTheMinuteOfTheNewestUnreadMessage) {
    std::string login;
    VimSession* session = openAccount("steps", login);
    fs::path readLater;
    fs::path readEarlier;
    struct Step {
        const char* name;
        std::function<void()> change;
        uint16_t newMail;
    };
    const Step steps[] = {
        {"an empty inbox", [] {}, 0},
        {"only read mail", [&] { place(login, 0, false); }, 0},
        {"an unread message, first query", [&] { place(login, 60); }, 1},
        {"asked again at once", [] {}, 0},
        {"another in the same minute", [&] { place(login, 119); }, 0},
        {"one a minute later", [&] { place(login, 120); }, 1},
        {"an older one", [&] { place(login, 0); }, 0},
        {"read mail later than the mark", [&] { readLater = place(login, 600, false); }, 0},
        {"an earlier read message marked unread again",
         [&] {
             readEarlier = place(login, 30, false);
             markUnread(readEarlier);
         },
         0},
        {"a later one marked unread again", [&] { markUnread(readLater); }, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(query(session), step.newMail);
    }
    // Nothing was marked read: the six unread messages still are.
    EXPECT_EQ(unreadCount(login), 6u);
}

TEST_F(NewMailTest, EachAccountHasItsOwnMarkSharedByItsSessions) {
    std::string ann;
    std::string bob;
    VimSession* annSession = openAccount("ann", ann);
    VimSession* bobSession = openAccount("bob", bob);
    place(ann, 600);
    place(bob, 60);
    // With one mark for the library, Ann's later message would hide Bob's.
    EXPECT_EQ(query(annSession), 1);
    EXPECT_EQ(query(bobSession), 1);
    EXPECT_EQ(query(annSession), 0);
    EXPECT_EQ(query(bobSession), 0);
    // A second session of Ann, logged on in other letters, shares her mark.
    std::string upper;
    for (char c : ann) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    VimSession* again = openSession(upper);
    place(bob, 660);
    EXPECT_EQ(query(again), 0);
    place(ann, 660);
    EXPECT_EQ(query(again), 1);
    EXPECT_EQ(query(annSession), 0);
    EXPECT_EQ(query(bobSession), 1);
}

TEST_F(NewMailTest, ScansUnreadMessagesByEnvelopeAndPeeking) {
    std::string login;
    VimSession* session = openAccount("journal", login);
    place(login, 60);
    place(login, 120, false);
    place(login, 180);
    MailHookStartJournal();
    EXPECT_EQ(query(session), 1);
    std::vector<MailHookCall> finds;
    std::vector<MailHookCall> reads;
    for (size_t index = 0; index < MailHookJournalSize(); ++index) {
        MailHookCall call{};
        ASSERT_TRUE(MailHookJournalAt(index, &call));
        if (std::string(call.call) == "MAPIFindNext") finds.push_back(call);
        if (std::string(call.call) == "MAPIReadMail") reads.push_back(call);
    }
    // Two found, then the search that finds nothing more.
    ASSERT_EQ(finds.size(), 3u);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_STREQ(finds[0].text, "");
    for (size_t index = 0; index < finds.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(finds[index].args[0], uint64_t{MAPI_UNREAD_ONLY});
        EXPECT_EQ(finds[index].args[1], uint64_t{session->mapiSession});
    }
    for (size_t index = 0; index < reads.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(reads[index].args[0], uint64_t{MAPI_ENVELOPE_ONLY | MAPI_PEEK});
        EXPECT_STREQ(reads[index].text, finds[index + 1].text);
    }
    EXPECT_EQ(MailHookJournalCount("MAPIFreeBuffer"), 2u);
}

TEST_F(NewMailTest, FailuresOfTheMailSystemEndOrSkipWithoutUsingWhatIsMissing) {
    std::string login;
    VimSession* session = openAccount("faults", login);
    place(login, 60);
    // A message that cannot be read is passed over, so it is new to the next query.
    MailHookFail("MAPIReadMail", 1, MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(query(session), 0);
    // A search that fails ends the scan with success and what was found so far.
    MailHookFail("MAPIFindNext", 1, MAPI_E_FAILURE);
    EXPECT_EQ(query(session), 0);
    EXPECT_EQ(query(session), 1);
    place(login, 120);
    MailHookFail("MAPIFindNext", 1, MAPI_E_INSUFFICIENT_MEMORY);
    EXPECT_EQ(query(session), 0);
    EXPECT_EQ(query(session), 1);
}

TEST_F(NewMailTest, ArgumentsAndTheUnreadCount) {
    std::string login;
    VimSession* session = openAccount("arguments", login);
    place(login, 60);
    uint16_t newMail = 7;
    EXPECT_EQ(VIMQUERYNEWMESSAGES(session, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMQUERYNEWMESSAGES(nullptr, nullptr), VIM_BAD_PARAM);
    EXPECT_EQ(VIMQUERYNEWMESSAGES(nullptr, &newMail), VIM_INVALID_OBJECT);
    EXPECT_EQ(newMail, 7);
    // None of those looked at the inbox: the message is still new.
    EXPECT_EQ(query(session), 1);
    uint32_t count = 99;
    EXPECT_EQ(VIMQUERYUNREADMAILCOUNT(session, &count), VIM_NOT_SUPPORTED);
    EXPECT_EQ(VIMQUERYUNREADMAILCOUNT(nullptr, nullptr), VIM_NOT_SUPPORTED);
    EXPECT_EQ(count, 99u);
}

}  // namespace
