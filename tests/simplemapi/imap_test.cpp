// What only an account on an IMAP server meets: logons decided by the server, certificates,
// UIDVALIDITY, other clients changing the mailbox, a server that goes away.
#include "imap_fixture.h"
#include "mailhooks.h"
#include "mapi_fixture.h"

#include <cstring>

namespace {

std::string message(int n) {
    return "From: Alice <alice@example.org>\nTo: robin@example.org\nSubject: message " + std::to_string(n) +
           "\n\nbody " + std::to_string(n) + "\n";
}

}  // namespace

class ImapTest : public SimpleMapiTest {
protected:
    void SetUp() override {
        SimpleMapiTest::SetUp();
        imap_ = std::make_unique<ImapMailbox>(postOffice(), "robin");
        ASSERT_TRUE(imap_->ready()) << imap_->why();
        for (int i = 1; i <= 3; ++i) imap_->put(message(i));
    }

    std::string subjectOf(LHANDLE session, const std::string& id) {
        MessagePtr read = this->read(session, id, MAPI_ENVELOPE_ONLY | MAPI_PEEK);
        return read ? textOf(read->lpszSubject) : "";
    }

    std::unique_ptr<ImapMailbox> imap_;
};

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
        EXPECT_EQ(subjectOf(robin, walked[i]), "message " + std::to_string(i + 1));
    }
    MessagePtr whole = read(robin, walked[1]);
    ASSERT_TRUE(whole);
    EXPECT_STREQ(whole->lpszNoteText, "body 2\n");
}
