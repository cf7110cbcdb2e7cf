/*
 * Runs the ostrelle-po program as a separate process and compares its exit status and output with
 * what the post office then holds. Commands go through the po helper, while results are mostly
 * read back in the test process through postOffice(), so a change counts when it has reached the
 * disk and not just the program's output. Refused commands are checked twice: for their message
 * and for having left no account or mail behind. Exit statuses carry meaning here, above all for
 * deliver, whose caller acts on the number alone.
 */
#include "postoffice_fixture.h"
#include "process.h"

#include <fstream>
#include <functional>

namespace {

const std::string tool = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle-po";

class ToolTest : public PostOfficeTest {
protected:
    // The post office is not named in the arguments, so the program takes it from the environment
    // unless a test passes --postoffice. The default input is empty, which the rows about a
    // missing password or message depend on.
    ProcessResult po(const std::vector<std::string>& arguments, const std::string& input = "") {
        return runProcess(tool, arguments, input);
    }
};

TEST_F(ToolTest, BadArgumentsGiveOneClearLineAndAFailingExit) {
    // carol must exist so that "deliver carol" gets past the account lookup and fails on the empty
    // input instead.
    addUser("carol");
    struct Case {
        std::vector<std::string> arguments;
        const char* saying;
    };
    // Several rows also fix which check speaks first. "init" with a bad domain complains about the
    // domain although the post office already exists, and --password-stdin with --imap is refused
    // as such although standard input is empty too.
    const Case cases[] = {
        {{}, "usage:"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
        {{"user"}, "subcommand of \"user\""},
        {{"user", "add"}, "wrong number of arguments"},
        {{"user", "add", "a", "b"}, "wrong number of arguments"},
        {{"user", "add", "../evil"}, "bad login"},
        {{"user", "add", ".hidden"}, "bad login"},
        {{"user", "add", "bob", "--nmae", "Bob"}, "unknown option --nmae"},
        {{"user", "add", "bob", "--name"}, "option --name needs a value"},
        {{"user", "add", "bob", "--password-stdin"}, "no password on standard input"},
        {{"deliver"}, "wrong number of arguments"},
        {{"deliver", "nobody"}, "no account nobody"},
        {{"deliver", "carol"}, "no message on standard input"},
        {{"mail", "list", "nobody"}, "no account nobody"},
        {{"init"}, "already exists"},
        {{"init", "--domain", "not a domain"}, "not a domain name"},
        {{"user", "add", "robin", "--imap", "pop3://mail.example.org"}, "bad --imap URL"},
        {{"user", "add", "robin", "--imap", "imaps://user@mail.example.org"}, "bad --imap URL"},
        {{"user", "add", "robin", "--imap", "imaps://mail.example.org:0"}, "bad --imap URL"},
        {{"user", "add", "robin", "--imap", "imaps://mail.example.org", "--smtp", "imaps://x"}, "bad --smtp URL"},
        {{"user", "add", "robin", "--smtp", "smtps://mail.example.org"}, "--smtp needs --imap"},
        {{"user", "add", "robin", "--imap", "imaps://mail.example.org", "--password-stdin"}, "has no password here"},
        {{"user", "add", "robin", "--imap", "imaps://mail.example.org", "--ca-file", "/nonexistent"}, "no CA file"},
        {{"sendmail", "set", "sendmail"}, "absolute path of a program"},
        {{"--postoffice"}, "option --postoffice needs a value"},
        {{"--bogus", "user", "list"}, "unknown option --bogus"},
        {{"user", "list", "--postoffice=x"}, "unknown option --postoffice"},
    };
    for (const Case& row : cases) {
        std::string shown;
        for (const std::string& word : row.arguments) shown += word + " ";
        SCOPED_TRACE(shown);
        ProcessResult result = po(row.arguments);
        EXPECT_NE(result.exitCode, 0);
        // A process exit status lies between 0 and 255, so -1 cannot come from the program itself.
        // Ruling it out makes sure that the program ran and refused on its own.
        EXPECT_NE(result.exitCode, -1);
        EXPECT_NE(result.err.find(row.saying), std::string::npos) << result.err;
        // rfind with position 0 matches at the start of the text alone, so the error must begin
        // with one of the two prefixes.
        EXPECT_EQ(result.err.rfind("ostrelle-po: ", 0) == 0 || result.err.rfind("usage:", 0) == 0, true) << result.err;
    }
    // The one account is carol, so none of the refused "user add" rows left bob or robin half
    // made.
    EXPECT_EQ(postOffice().accounts().list().size(), 1u);
    EXPECT_TRUE(postOffice().mailbox("carol").messages().empty());
}

TEST_F(ToolTest, UserAddRefusesAccountsAVimLogonOrAReaderCouldNeverUse) {
    struct Row {
        std::vector<std::string> arguments;
        std::string input;
        const char* saying;
    };
    // The password is 40 characters and a newline, one character over the limit of 39. The logins
    // with misplaced dots need no password, as they are refused for their name.
    const Row rows[] = {
        {{"user", "add", "alice", "--password-stdin"}, std::string(40, 'p') + "\n", "at most 39 characters"},
        {{"user", "add", "a..b"}, "", "no '.' first, last or twice in a row"},
        {{"user", "add", "a.b."}, "", "no '.' first, last or twice in a row"},
        {{"user", "add", "x."}, "", "no '.' first, last or twice in a row"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[2]);
        ProcessResult result = po(row.arguments, row.input);
        // Status 2 marks an argument that could not be accepted. A login that is already taken
        // gives 1, as the next test shows.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(row.saying), std::string::npos) << result.err;
    }
    EXPECT_TRUE(postOffice().accounts().list().empty());
}

TEST_F(ToolTest, AddsUsersWithoutEverShowingThePassword) {
    ProcessResult added = po({"user", "add", "Alice", "--name", "Alice Liddell", "--password-stdin"}, "pa55word\n");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(po({"user", "add", "bob"}).exitCode, 0);
    // Logins are compared without regard to case: "ALICE" collides with the "Alice" added above,
    // while the listing keeps the spelling first given.
    EXPECT_EQ(po({"user", "add", "ALICE"}).exitCode, 1);
    ProcessResult listed = po({"user", "list"});
    ASSERT_EQ(listed.exitCode, 0);
    // The fields are login, name and password state, parted by tabs. bob has no name, so his two
    // tabs stand side by side.
    EXPECT_EQ(listed.out, "Alice\tAlice Liddell\tpassword\nbob\t\tno password\n");
    // Both streams of both commands are searched, since a password could slip into an error text
    // as easily as into the listing.
    for (const ProcessResult* result : {&added, &listed}) {
        EXPECT_EQ(result->out.find("pa55word"), std::string::npos);
        EXPECT_EQ(result->err.find("pa55word"), std::string::npos);
    }
    // Shows that the password was really stored, so the searches above did not pass merely because
    // it was dropped.
    EXPECT_TRUE(postOffice().accounts().authenticate("alice", "pa55word"));
}

TEST_F(ToolTest, DeliversFromStandardInputAndListsTheMailbox) {
    addUser("alice");
    // The subject is folded over two lines. The listing must join them, so "Hello" and the
    // continuation " there" appear as "Hello there".
    const std::string text = "From: x@example.org\r\nSubject: Hello\r\n there\r\n\r\nBody\r\n";
    ProcessResult delivered = po({"deliver", "--print-id", "ALICE"}, text);
    ASSERT_EQ(delivered.exitCode, 0) << delivered.err;
    // With --print-id the first line of output is the new message's id, which find then looks up
    // in the mailbox.
    std::string id = delivered.out.substr(0, delivered.out.find('\n'));
    auto entry = postOffice().mailbox("alice").find(id);
    ASSERT_TRUE(entry);
    // The mark is set in this process and read by the program in another, so the "read" column
    // proves that it was saved.
    postOffice().mailbox("alice").markSeen(id);
    ProcessResult listed = po({"mail", "list", "alice"});
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out.rfind(id + "\t", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find("\tread\tHello there\n"), std::string::npos) << listed.out;
}

// deliver as an MTA runs it: silent, with the statuses of <sysexits.h> that MTAs act on.
TEST_F(ToolTest, DeliversAsAMailDeliveryAgent) {
    addUser("alice");
    const std::string text = "From: x@example.org\r\nSubject: Hi\r\n\r\nBody\r\n";
    // The rows share alice's mailbox, so delivered is a running total and their order matters: it
    // rises to 1 and 2 with the two successes and must stay at 2 through the failures. In
    // sysexits.h, 67 is an unknown user, 65 bad input data and 75 a temporary failure, after which
    // the MTA keeps the mail and tries again. The domain part is matched without regard to case.
    struct Row {
        const char* what;
        std::vector<std::string> arguments;
        const char* input;
        int exitCode;
        size_t delivered;  // messages in alice's mailbox afterwards
        std::function<void()> prepare;
    } rows[] = {
        {"a login", {"deliver", "alice"}, text.c_str(), 0, 1, {}},
        {"login@domain of the post office", {"deliver", "Alice@OSTRELLE.local"}, text.c_str(), 0, 2, {}},
        {"unknown user", {"deliver", "nobody"}, text.c_str(), 67, 2, {}},
        {"another domain", {"deliver", "alice@example.org"}, text.c_str(), 67, 2, {}},
        {"empty input", {"deliver", "alice"}, "", 65, 2, {}},
        {"no post office", {"--postoffice", (root() / "none").string(), "deliver", "alice"}, text.c_str(), 75, 2, {}},
        {"tmp/ unusable, as on a failing disk", {"deliver", "alice"}, text.c_str(), 75, 2,
         [&] {
             // A plain file in place of tmp makes writing there impossible even for root, whom
             // permission bits would not stop. The row is last because alice's mailbox takes no
             // more mail after it.
             std::filesystem::remove_all(maildir("alice") / "tmp");
             std::ofstream(maildir("alice") / "tmp") << "not a folder";
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.prepare) row.prepare();
        ProcessResult result = po(row.arguments, row.input);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        EXPECT_EQ(result.out, "");
        // Success must be silent on both streams, and a failure must say something on standard
        // error.
        EXPECT_EQ(result.err.empty(), row.exitCode == 0) << result.err;
        EXPECT_EQ(postOffice().mailbox("alice").messages().size(), row.delivered);
    }
}

TEST_F(ToolTest, InitCreatesAPostOfficeWithItsDomain) {
    // The folder does not exist yet, so the listing first fails with 1, and init then creates the
    // post office at the path from the environment.
    setenv("OSTRELLE_POSTOFFICE", (root() / "second").c_str(), 1);
    EXPECT_EQ(po({"user", "list"}).exitCode, 1);
    ProcessResult created = po({"init", "--domain", "example.org"});
    ASSERT_EQ(created.exitCode, 0) << created.err;
    EXPECT_EQ(postoffice::PostOffice(root() / "second").domain(), "example.org");
    // The option wins over the environment, which still names the second post office.
    EXPECT_EQ(po({"--postoffice", postOfficeFolder().string(), "user", "list"}).exitCode, 0);
}

}  // namespace

TEST_F(ToolTest, AccountsOnAnImapServerAndTheWayOutAreKept) {
    ProcessResult added = po({"user", "add", "robin", "--name", "Robin Hood", "--imap", "imap://[::1]:1143/", "--smtp",
                              "smtps://smtp.example.org", "--remote-login", "robin@example.org"});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    std::optional<postoffice::Account> robin = postOffice().accounts().find("robin");
    ASSERT_TRUE(robin);
    std::optional<postoffice::RemoteAccount> remote = postOffice().remoteAccount(*robin);
    ASSERT_TRUE(remote);
    // The URL is stored in normal form: the trailing slash is dropped and the given port kept. For
    // smtps, where no port was given, 465 is filled in.
    EXPECT_EQ(remote->imap.text(), "imap://[::1]:1143");
    EXPECT_FALSE(remote->imap.implicitTls);
    ASSERT_TRUE(remote->smtp);
    EXPECT_EQ(remote->smtp->text(), "smtps://smtp.example.org:465");
    EXPECT_EQ(remote->remoteLogin, "robin@example.org");
    EXPECT_FALSE(remote->caFile);
    // For a remote account the listing shows the IMAP server in the column where a local one shows
    // its password state.
    EXPECT_NE(po({"user", "list"}).out.find("robin\tRobin Hood\timap://[::1]:1143\n"), std::string::npos);
    EXPECT_EQ(po({"sendmail", "set", "/bin/true"}).exitCode, 0);
    EXPECT_EQ(postOffice().sendmail(), std::filesystem::path("/bin/true"));
    EXPECT_EQ(po({"sendmail", "clear"}).exitCode, 0);
    // A cleared setting reads back as absent, not as an empty path.
    EXPECT_EQ(postOffice().sendmail(), std::nullopt);
}
