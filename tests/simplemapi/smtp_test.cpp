// Mail that leaves the post office: an account on Dovecot whose submission server is the
// test's own Postfix sends to addresses outside and to a local account; every message
// arrives whole (read back with Python's email), or none does.
#include "imap_mailbox.h"
#include "mapi_fixture.h"
#include "postfix_server.h"
#include "process.h"

namespace {

// Subject, text and each attachment's name and bytes of a delivered message, one per line,
// as Python's email module reads the file.
std::string parsedByPython(const std::filesystem::path& file) {
    const char* script =
        "import email, email.policy, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default)\n"
        "print(m['Subject']); print(m['To']); print(m['From'])\n"
        "print(m.get_body(('plain',)).get_content().strip())\n"
        "for a in m.iter_attachments(): print(a.get_filename(), a.get_content().hex())\n";
    ProcessResult result = runProcess("python3", {"-c", script, file.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

}  // namespace

class SmtpTest : public SimpleMapiTest {
protected:
    void SetUp() override {
        SimpleMapiTest::SetUp();
        dovecot_ = std::make_unique<DovecotServer>(std::vector<MailUser>{{"robin", ImapMailbox::password}});
        ASSERT_TRUE(dovecot_->ready()) << dovecot_->why();
        postfix_ = std::make_unique<PostfixServer>(*dovecot_, std::vector<std::string>{"dave", "erin"});
        if (!postfix_->ready()) GTEST_SKIP() << postfix_->why();
        postoffice::RemoteAccount remote{*postoffice::parseServerUrl(dovecot_->imapsUrl(), postoffice::ServerProtocol::Imap),
                                         postoffice::parseServerUrl(postfix_->url(), postoffice::ServerProtocol::Smtp),
                                         "robin", dovecot_->caFile()};
        postOffice().addRemoteAccount("robin", "Robin Hood", remote);
        robin_ = logon("robin", ImapMailbox::password);
    }

    std::unique_ptr<DovecotServer> dovecot_;
    std::unique_ptr<PostfixServer> postfix_;
    LHANDLE robin_ = 0;
};

TEST_F(SmtpTest, OutsideAndLocalRecipientsGetTheSameWholeMessage) {
    std::filesystem::path map = writeFile("map.bin", std::string("\0\1\2\3\xff", 5));
    Letter letter{"Tea at four", "Bring the map.", {{MAPI_TO, "Dave", "SMTP:dave@example.org"},
                                                    {MAPI_CC, nullptr, "erin@EXAMPLE.org"},
                                                    {MAPI_TO, nullptr, "alice"}},
                  {{map.string(), "map.bin"}}};
    ASSERT_EQ(letter.send(robin_), SUCCESS_SUCCESS);
    std::vector<std::filesystem::path> dave = postfix_->delivered("dave", 1);
    ASSERT_EQ(dave.size(), 1u);
    EXPECT_EQ(parsedByPython(dave[0]),
              "Tea at four\nAlice Archer <alice@ostrelle.local>, Dave <dave@example.org>\n"
              "Robin Hood <robin@ostrelle.local>\nBring the map.\nmap.bin 00010203ff\n");
    EXPECT_EQ(postfix_->delivered("erin", 1).size(), 1u);
    EXPECT_EQ(messageFiles("alice"), 1u);
}

TEST_F(SmtpTest, ARefusedRecipientOrAServerGoneDeliversNothing) {
    Letter refused{"to nobody", "x", {{MAPI_TO, nullptr, "dave@example.org"},
                                      {MAPI_TO, nullptr, "nobody@example.org"},
                                      {MAPI_TO, nullptr, "alice"}}, {}};
    EXPECT_EQ(refused.send(robin_), MAPI_E_UNKNOWN_RECIPIENT);
    postfix_->stop();
    Letter unreachable{"to dave", "x", {{MAPI_TO, nullptr, "dave@example.org"}, {MAPI_TO, nullptr, "alice"}}, {}};
    EXPECT_EQ(unreachable.send(robin_), MAPI_E_FAILURE);
    EXPECT_TRUE(postfix_->delivered("dave").empty());
    EXPECT_EQ(messageFiles("alice"), 0u);
}

TEST_F(SmtpTest, WithoutASubmissionServerMailDoesNotLeave) {
    Letter outside{"out", "x", {{MAPI_TO, nullptr, "dave@example.org"}}, {}};
    EXPECT_EQ(outside.send(logon("bob")), MAPI_E_UNKNOWN_RECIPIENT);
    // An account on a server whose login is no address cannot be written to.
    Letter toRobin{"in", "x", {{MAPI_TO, nullptr, "robin"}}, {}};
    EXPECT_EQ(toRobin.send(logon("bob")), MAPI_E_UNKNOWN_RECIPIENT);
}

// A local account's mail leaves by the post office's sendmail: outside addresses, and an
// account on a server whose login is an address.
TEST_F(SmtpTest, LocalAccountsSendThroughSendmail) {
    postoffice::RemoteAccount erin{*postoffice::parseServerUrl(dovecot_->imapsUrl(), postoffice::ServerProtocol::Imap),
                                   std::nullopt, "erin@example.org", dovecot_->caFile()};
    postOffice().addRemoteAccount("erin", "Erin", erin);
    postOffice().setSendmail(postfix_->sendmail());
    Letter letter{"From bob", "Hello.", {{MAPI_TO, nullptr, "dave@example.org"}, {MAPI_CC, nullptr, "erin"},
                                         {MAPI_TO, nullptr, "alice"}}, {}};
    ASSERT_EQ(letter.send(logon("bob")), SUCCESS_SUCCESS);
    std::vector<std::filesystem::path> dave = postfix_->delivered("dave", 1);
    ASSERT_EQ(dave.size(), 1u);
    EXPECT_EQ(parsedByPython(dave[0]),
              "From bob\nAlice Archer <alice@ostrelle.local>, dave@example.org\nBob Baker <bob@ostrelle.local>\n"
              "Hello.\n");
    EXPECT_EQ(postfix_->delivered("erin", 1).size(), 1u);
    EXPECT_EQ(messageFiles("alice"), 1u);
    postOffice().setSendmail(std::filesystem::path("/bin/false"));
    EXPECT_EQ(letter.send(logon("bob")), MAPI_E_FAILURE);
    EXPECT_EQ(messageFiles("alice"), 1u);
}
