// What only an account on an IMAP server meets: logons decided by the server, certificates,
// UIDVALIDITY, other clients changing the mailbox, a server that goes away.
#include "imap_mailbox.h"
#include "mailhooks.h"
#include "mapi_fixture.h"

#include <algorithm>
#include <cstring>

namespace {

// The number stands in both subject and body, so a test can tell which message it got from either
// part.
std::string message(int n) {
    return "From: Alice <alice@example.org>\nTo: robin@example.org\nSubject: message " + std::to_string(n) +
           "\n\nbody " + std::to_string(n) + "\n";
}

}  // namespace

class ImapTest : public SimpleMapiTest {
protected:
    // The mailbox starts with messages 1 to 3, put in that order. Later tests rely on their UIDs
    // being 1 to 3 as well when they name a message to the server.
    void SetUp() override {
        SimpleMapiTest::SetUp();
        imap_ = std::make_unique<ImapMailbox>(postOffice(), "robin");
        ASSERT_TRUE(imap_->ready()) << imap_->why();
        for (int i = 1; i <= 3; ++i) imap_->put(message(i));
    }

    // Peeks at the envelope, so looking up a subject does not mark the message as read. A failed
    // read gives an empty text, which matches none of the subjects.
    std::string subjectOf(LHANDLE session, const std::string& id) {
        MessagePtr read = this->read(session, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        return read ? textOf(read->lpszSubject) : "";
    }

    std::unique_ptr<ImapMailbox> imap_;
};

// An empty or null password is a failed login like a wrong one. A server that cannot be reached
// gives MAPI_E_FAILURE instead, as AServerGoneAwayFailsClearly checks.
TEST_F(ImapTest, LogonIsTheServersToDecide) {
    struct Row {
        const char* name;
        const char* password;
        ULONG result;
    } rows[] = {{"right", ImapMailbox::password, SUCCESS_SUCCESS},
                {"wrong", "not it", MAPI_E_LOGIN_FAILURE},
                {"empty", "", MAPI_E_LOGIN_FAILURE},
                {"null", nullptr, MAPI_E_LOGIN_FAILURE}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LHANDLE session = 0;
        EXPECT_EQ(MAPILogon(0, "robin", row.password, 0, 0, &session), row.result);
        if (row.result == SUCCESS_SUCCESS) {
            EXPECT_EQ(MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
        }
    }
}

TEST_F(ImapTest, WalksAndReadsWhatTheServerHolds) {
    LHANDLE robin = logon("robin", ImapMailbox::password);
    std::vector<std::string> walked = inbox(robin);
    ASSERT_EQ(walked.size(), 3u);
    for (size_t i = 0; i < walked.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(walked[i].size(), 21u);
        // The walk follows the order of arrival: index 0 is message 1.
        EXPECT_EQ(subjectOf(robin, walked[i]), "message " + std::to_string(i + 1));
    }
    MessagePtr whole = read(robin, walked[1]);
    ASSERT_TRUE(whole);
    EXPECT_STREQ(whole->lpszNoteText, "body 2\n");
}

// Dovecot ends the session that had INBOX selected: the call that meets the end fails, the
// next ones log on again and find the old identifiers gone.
TEST_F(ImapTest, ChangedUidValidityMakesOldIdentifiersInvalid) {
    LHANDLE robin = logon("robin", ImapMailbox::password);
    std::vector<std::string> before = inbox(robin);
    ASSERT_EQ(before.size(), 3u);
    ProcessResult changed = imap_->mailCommand({"mailbox", "update"}, {"--uid-validity", "12345", "INBOX"});
    ASSERT_EQ(changed.exitCode, 0) << changed.err;
    MapiMessage* message = nullptr;
    // This call has to come first, since it uses up the broken connection. With the order changed,
    // the failure would fall on one of the calls below that expect an invalid message.
    EXPECT_EQ(MAPIReadMail(robin, 0, before[0].c_str(), MAPI_PEEK, 0, &message), MAPI_E_FAILURE);
    char id[65];
    std::strcpy(id, before[0].c_str());
    // The same buffer gives the starting point and takes the result, hence the copy of the old
    // identifier.
    EXPECT_EQ(MAPIFindNext(robin, 0, nullptr, id, 0, 0, id), MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(MAPIReadMail(robin, 0, before[1].c_str(), MAPI_PEEK, 0, &message), MAPI_E_INVALID_MESSAGE);
    EXPECT_EQ(MAPIDeleteMail(robin, 0, before[1].c_str(), 0, 0), MAPI_E_INVALID_MESSAGE);
    // A walk from the start works in the same MAPI session, so the refused identifiers have not
    // ended it.
    std::vector<std::string> after = inbox(robin);
    ASSERT_EQ(after.size(), 3u);
    // The messages are the same three, yet no old identifier may turn up again: one kept from
    // before must not come to name a message under the new validity.
    for (const std::string& old : before) EXPECT_EQ(std::find(after.begin(), after.end(), old), after.end());
    EXPECT_EQ(subjectOf(robin, after[0]), "message 1");
}

TEST_F(ImapTest, OtherClientsExpungingAndAddingDuringAWalk) {
    LHANDLE robin = logon("robin", ImapMailbox::password);
    char id[65] = "";
    ASSERT_EQ(MAPIFindNext(robin, 0, nullptr, id, 0, 0, id), SUCCESS_SUCCESS);
    EXPECT_EQ(subjectOf(robin, id), "message 1");
    // UID 2 is message 2, the one the walk would reach next.
    ASSERT_EQ(imap_->mailCommand({"expunge"}, {"mailbox", "INBOX", "uid", "2"}).exitCode, 0);
    imap_->put(message(4));
    // The walk goes on over what the listing held, then sees what came meanwhile.
    std::vector<std::string> subjects;
    std::string second;
    while (MAPIFindNext(robin, 0, nullptr, id, 0, 0, id) == SUCCESS_SUCCESS) {
        // The first step after the expunge yields message 2 from the listing already held. Its
        // identifier is kept to be tried once the mailbox has been listed again.
        if (second.empty()) second = id;
        subjects.push_back(subjectOf(robin, id));
    }
    EXPECT_EQ(subjects, (std::vector<std::string>{"message 2", "message 3", "message 4"}));
    // A new walk sees messages 1, 3 and 4, so index 1 is now message 3.
    std::vector<std::string> walked = inbox(robin);
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_EQ(subjectOf(robin, walked[1]), "message 3");
    MapiMessage* gone = nullptr;
    EXPECT_EQ(MAPIReadMail(robin, 0, second.c_str(), MAPI_PEEK, 0, &gone), MAPI_E_INVALID_MESSAGE);
}

TEST_F(ImapTest, SeenAndDeletedFlagsOfOtherClients) {
    LHANDLE robin = logon("robin", ImapMailbox::password);
    std::vector<std::string> walked = inbox(robin);
    ASSERT_EQ(walked.size(), 3u);
    ASSERT_EQ(imap_->mailCommand({"flags", "add"}, {"\\Seen", "mailbox", "INBOX", "uid", "1"}).exitCode, 0);
    ASSERT_EQ(imap_->mailCommand({"flags", "add"}, {"\\Deleted", "mailbox", "INBOX", "uid", "3"}).exitCode, 0);
    // Message 1 is left out as seen. Message 3 stays, because a \Deleted flag set by another
    // client does not hide a message until it is expunged.
    EXPECT_EQ(inbox(robin, MAPI_UNREAD_ONLY), (std::vector<std::string>{walked[1], walked[2]}));
    // Envelope reads and peeks leave \Seen alone on the server; a read marks it there.
    read(robin, walked[1], MAPI_ENVELOPE_ONLY | MAPI_PEEK);
    read(robin, walked[1], MAPI_PEEK);
    // The search prints one line for each message found, ending in its UID. Messages 2 and 3 are
    // unseen, which makes two lines and none ending in 1; the full read below brings it down to
    // one.
    ProcessResult unseen = imap_->mailCommand({"search"}, {"mailbox", "INBOX", "UNSEEN"});
    EXPECT_EQ(unseen.out.find(" 1\n"), std::string::npos) << unseen.out;
    EXPECT_EQ(std::count(unseen.out.begin(), unseen.out.end(), '\n'), 2) << unseen.out;
    read(robin, walked[1], 0);
    unseen = imap_->mailCommand({"search"}, {"mailbox", "INBOX", "UNSEEN"});
    EXPECT_EQ(std::count(unseen.out.begin(), unseen.out.end(), '\n'), 1) << unseen.out;
    // Deleting message 1 expunges it alone, not message 3 that another client flagged.
    EXPECT_EQ(MAPIDeleteMail(robin, 0, walked[0].c_str(), 0, 0), SUCCESS_SUCCESS);
    // Messages 2 and 3 must remain, two lines. Expunging whatever is flagged would take message 3
    // as well and leave one.
    ProcessResult all = imap_->mailCommand({"search"}, {"mailbox", "INBOX", "ALL"});
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2) << all.out;
}

TEST_F(ImapTest, AServerGoneAwayFailsClearly) {
    LHANDLE robin = logon("robin", ImapMailbox::password);
    char id[65] = "";
    ASSERT_EQ(MAPIFindNext(robin, 0, nullptr, id, 0, 0, id), SUCCESS_SUCCESS);
    // Stopped after a successful call, so the session has a connection to lose; the calls that
    // follow meet the loss.
    imap_->server().stop();
    MapiMessage* message = nullptr;
    EXPECT_EQ(MAPIReadMail(robin, 0, id, MAPI_PEEK, 0, &message), MAPI_E_FAILURE);
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(MAPIFindNext(robin, 0, nullptr, id, 0, 0, id), MAPI_E_FAILURE);
    EXPECT_EQ(MAPIDeleteMail(robin, 0, id, 0, 0), MAPI_E_FAILURE);
    LHANDLE again = 0;
    // Not MAPI_E_LOGIN_FAILURE: no server judged the password, and a caller should not be told it
    // was wrong.
    EXPECT_EQ(MAPILogon(0, "robin", ImapMailbox::password, 0, 0, &again), MAPI_E_FAILURE);
}

TEST_F(ImapTest, WalkingManyMessagesTakesAFewCommands) {
    std::vector<std::string> more;
    // Together with the three messages from SetUp this makes 300.
    for (int i = 4; i <= 300; ++i) more.push_back(message(i));
    ASSERT_TRUE(imap_->server().appendAll({"robin", ImapMailbox::password}, more));
    LHANDLE robin = logon("robin", ImapMailbox::password);
    // Started after the logon, so the commands that the logon sends are not counted.
    MailHookStartJournal();
    char id[65] = "";
    size_t walked = 0;
    while (MAPIFindNext(robin, 0, nullptr, id, 0, 0, id) == SUCCESS_SUCCESS) {
        // Reading a subject between the steps is what could cost a command per message. The
        // counter goes up before it is used, so the first subject expected is message 1.
        EXPECT_EQ(subjectOf(robin, id), "message " + std::to_string(++walked));
    }
    EXPECT_EQ(walked, 300u);
    // SELECT and the listing at the start and the end; headers in batches of 50, 100, 200.
    EXPECT_EQ(MailHookJournalCount("IMAP"), 7u);
}

class ImapCertificateTest : public SimpleMapiTest {};

TEST_F(ImapCertificateTest, OnlyTheRightCaAndHostAreTrusted) {
    DovecotServer server(std::vector<MailUser>{{"robin", "pw"}});
    ASSERT_TRUE(server.ready()) << server.why();
    struct Row {
        const char* login;
        std::string url;
        std::optional<std::filesystem::path> caFile;
        ULONG result;
    } rows[] = {
        {"tls", server.imapsUrl(), server.caFile(), SUCCESS_SUCCESS},
        {"starttls", server.imapUrl(), server.caFile(), SUCCESS_SUCCESS},
        {"otherca", server.imapsUrl(), server.otherCaFile(), MAPI_E_FAILURE},
        {"otherca-starttls", server.imapUrl(), server.otherCaFile(), MAPI_E_FAILURE},
        {"system", server.imapsUrl(), std::nullopt, MAPI_E_FAILURE},
        {"otherhost", "imaps://127.0.0.2:" + server.imapsUrl().substr(server.imapsUrl().rfind(':') + 1), server.caFile(),
         MAPI_E_FAILURE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.login);
        postoffice::RemoteAccount remote{*postoffice::parseServerUrl(row.url, postoffice::ServerProtocol::Imap),
                                         std::nullopt, "robin", row.caFile};
        postOffice().addRemoteAccount(row.login, "", remote);
        LHANDLE session = 0;
        EXPECT_EQ(MAPILogon(0, row.login, "pw", 0, 0, &session), row.result);
        // Decided by the session and not by the expected result, so one that was opened against
        // expectation is closed as well.
        if (session != 0) {
            EXPECT_EQ(MAPILogoff(session, 0, 0, 0), SUCCESS_SUCCESS);
        }
    }
}
