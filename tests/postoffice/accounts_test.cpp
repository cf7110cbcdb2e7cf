/*
 * Checks how a post office keeps its accounts: logins, display names, passwords, maildirs and the
 * domain they belong to. Most tests add accounts through the fixture and then ask the account
 * store for them again. Where a rule concerns what is stored, they go beneath it to the database
 * column, the files or the mail folder. Refusals are tested together with their aftermath: a
 * rejected call must leave no account behind and keep earlier data as it was.
 */
#include "postoffice_fixture.h"

#include <fstream>
#include <iterator>

using postoffice::Error;
using postoffice::ErrorKind;

namespace {

// The post office begins without accounts, which the tests that compare the whole list rely on.
class AccountsTest : public PostOfficeTest {};

// Reads in binary so that bytes arrive unchanged, zeros included. A file that cannot be opened
// gives an empty string, so callers searching for the absence of a text should know that the file
// exists.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(AccountsTest, LoginsMatchIgnoringCaseAndKeepTheirSpelling) {
    addUser("Alice", "Alice Liddell");
    for (const char* spelling : {"Alice", "alice", "ALICE", "aLiCe"}) {
        SCOPED_TRACE(spelling);
        auto account = postOffice().accounts().find(spelling);
        ASSERT_TRUE(account);
        EXPECT_EQ(account->login, "Alice");
        EXPECT_EQ(account->displayName, "Alice Liddell");
    }
    EXPECT_FALSE(postOffice().accounts().find("alicia"));
    // The folder takes the spelling given when the account was added, whichever spelling is used
    // to ask for it.
    EXPECT_EQ(maildir("ALICE"), postOfficeFolder() / "mail" / "Alice");
    EXPECT_TRUE(std::filesystem::is_directory(maildir("alice") / "new"));
}

TEST_F(AccountsTest, ASecondAccountWithTheSameLoginInAnotherCaseIsRefused) {
    addUser("alice");
    try {
        addUser("ALICE");
        // FAIL returns from the test and throws no Error, so the handler below does not swallow
        // it.
        FAIL() << "added twice";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Exists);
    }
    EXPECT_EQ(postOffice().accounts().list().size(), 1u);
}

TEST_F(AccountsTest, BadLoginsAndDisplayNamesAreRefused) {
    const std::string tooLong(postoffice::maxLoginLength + 1, 'a');
    // A login is also the name of a folder under mail, so path parts such as .. and a/b must not
    // get through. The entry with a zero byte is given its length, 3, because it would otherwise
    // end after the first letter and count as valid.
    for (const std::string& login :
         {std::string(), std::string("."), std::string(".."), std::string(".hidden"), std::string("../x"),
          std::string("a/b"), std::string("a b"), std::string("a:b"), std::string("\xc3\xa9t\xc3\xa9"),
          std::string("a\nb"), std::string("a\0b", 3), tooLong, std::string("a..b"), std::string("a.b."),
          std::string("x.")}) {
        SCOPED_TRACE(login);
        // The check and the adding must agree; a login refused by one and taken by the other would
        // fail here.
        EXPECT_FALSE(postoffice::isValidLogin(login));
        EXPECT_THROW(addUser(login), Error);
    }
    for (const std::string& login : {std::string("a"), std::string("bob.smith"), std::string("x_y-z"),
                                     std::string("007"), std::string(postoffice::maxLoginLength, 'b')}) {
        SCOPED_TRACE(login);
        EXPECT_TRUE(postoffice::isValidLogin(login));
    }
    // A line break inside a display name would begin a new header line if the name were written
    // into a mail header.
    for (const std::string& name : {std::string("Eve\r\nBcc: all"), std::string("tab\there"),
                                    std::string(postoffice::maxDisplayNameLength + 1, 'n')}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(addUser("eve", name), Error);
    }
    // The valid logins were only checked, not added, so an empty list shows that none of the
    // refused calls left an account.
    EXPECT_TRUE(postOffice().accounts().list().empty());
}

TEST_F(AccountsTest, PasswordsAreKeptOnlyAsSaltedYescryptHashes) {
    // Both accounts get the same password on purpose: their hashes can then differ only through
    // the salt.
    addUser("alice", "", "correct horse");
    addUser("bob", "", "correct horse");
    auto rows = postOffice().database().prepare("SELECT password_hash FROM accounts ORDER BY login");
    std::vector<std::string> hashes;
    while (rows.step()) hashes.push_back(rows.text(0));
    ASSERT_EQ(hashes.size(), 2u);
    for (const std::string& hash : hashes) {
        // Searching backwards from position 0 can match only at the start, so this is a test for
        // the prefix.
        EXPECT_EQ(hash.rfind("$y$", 0), 0u) << hash;
        EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    }
    EXPECT_NE(hashes[0], hashes[1]) << "same password, same salt";
    EXPECT_EQ(std::filesystem::status(postOfficeFolder() / "postoffice.db").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // SQLite may hold recent writes in the write-ahead log before they reach the main file, so
    // both are searched; the log need not exist.
    for (const char* file : {"postoffice.db", "postoffice.db-wal"}) {
        if (std::filesystem::exists(postOfficeFolder() / file)) {
            EXPECT_EQ(fileText(postOfficeFolder() / file).find("correct horse"), std::string::npos) << file;
        }
    }
}

TEST_F(AccountsTest, AuthenticationChecksThePassword) {
    addUser("alice", "", "s3cret");
    addUser("open");  // no password, by the administrator's choice
    struct Case {
        const char* login;
        // A std::string, not a C string, so that a password can hold a zero byte. The eight bytes
        // of s3cret, zero and x would pass for s3cret if the comparison stopped at the zero.
        std::string password;
        bool accepted;
    };
    // An account without a password opens for the empty one alone. An unknown login must not be
    // mistaken for such an account, hence the nobody row with an empty password.
    const Case cases[] = {
        {"alice", "s3cret", true},  {"ALICE", "s3cret", true},       {"alice", "S3CRET", false},
        {"alice", "", false},       {"alice", "s3cret ", false},     {"alice", std::string("s3cret\0x", 8), false},
        {"open", "", true},         {"open", "anything", false},     {"nobody", "", false},
        {"nobody", "s3cret", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.login) + " / " + row.password);
        EXPECT_EQ(postOffice().accounts().authenticate(row.login, row.password).has_value(), row.accepted);
    }
    EXPECT_FALSE(postOffice().accounts().find("open")->hasPassword);
    EXPECT_TRUE(postOffice().accounts().find("alice")->hasPassword);
}

TEST_F(AccountsTest, PasswordsAndNamesCanBeChanged) {
    addUser("alice", "Alice", "old");
    postOffice().accounts().setPassword("alice", std::string("new"));
    EXPECT_FALSE(postOffice().accounts().authenticate("alice", "old"));
    EXPECT_TRUE(postOffice().accounts().authenticate("alice", "new"));
    // No value removes the password, after which the empty one opens the account. An empty string
    // is not another way to do this and throws, as the last check shows.
    postOffice().accounts().setPassword("alice", std::nullopt);
    EXPECT_TRUE(postOffice().accounts().authenticate("alice", ""));
    postOffice().accounts().setDisplayName("ALICE", "Alice L.");
    EXPECT_EQ(postOffice().accounts().find("alice")->displayName, "Alice L.");
    EXPECT_THROW(postOffice().accounts().setPassword("nobody", std::string("x")), Error);
    EXPECT_THROW(postOffice().accounts().setPassword("alice", std::string()), Error);
}

TEST_F(AccountsTest, ListIsSortedByLoginIgnoringCase) {
    // Added out of order and in mixed case; in byte order Bob and Dave would come before alice.
    for (const char* login : {"carol", "Bob", "alice", "Dave"}) addUser(login);
    std::vector<std::string> logins;
    for (const auto& account : postOffice().accounts().list()) logins.push_back(account.login);
    EXPECT_EQ(logins, (std::vector<std::string>{"alice", "Bob", "carol", "Dave"}));
}

TEST_F(AccountsTest, TheDomainIsASettingOfThePostOffice) {
    EXPECT_EQ(postOffice().domain(), postoffice::defaultDomain);
    // Constructing the object creates no post office; init does that. Since the third init
    // succeeds, the two refused domains cannot have left one half made, and a further init is
    // refused even with the same domain.
    postoffice::PostOffice other(root() / "other");
    EXPECT_FALSE(other.exists());
    EXPECT_THROW(other.init("bad domain"), Error);
    EXPECT_THROW(other.init("a..b"), Error);
    other.init("example.org");
    EXPECT_EQ(other.domain(), "example.org");
    EXPECT_THROW(other.init("example.org"), Error);
    postoffice::PostOffice missing(root() / "missing");
    try {
        // Asking for the database must report the missing post office, not create one.
        missing.database();
        FAIL() << "opened a post office that does not exist";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::NotInitialised);
    }
}

// Only a yescrypt hash made for a password opens an account that has one; whatever else
// the column holds refuses every password, also the empty one.
TEST_F(AccountsTest, AStoredTextThatIsNoYescryptHashOpensForNoPassword) {
    addUser("alice", "", "s3cret");
    struct Row {
        const char* row;
        const char* stored;
    };
    // An empty column differs from having no password and refuses the empty one too. The MD5 row
    // is tried with x, the very password it was made for, to show that the scheme counts as well
    // as the match.
    const Row rows[] = {
        {"empty", ""},
        {"libcrypt's refusal", "*0"},
        {"a locked mark", "!"},
        {"the scheme's prefix alone", "$y$"},
        {"an MD5 hash of \"x\"", "$1$salt$9GHNWvCB1UrDZjPi7uags0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.row);
        // The statement has no WHERE clause and changes every account, which here means alice
        // alone.
        postOffice().database().prepare("UPDATE accounts SET password_hash = ?1").bind(1, std::string_view(row.stored)).run();
        // libcrypt can return *0 as its mark of failure, so that text is tried as a password as
        // well.
        for (const char* password : {"", "x", "s3cret", "*0"}) {
            SCOPED_TRACE(password);
            EXPECT_FALSE(postOffice().accounts().authenticate("alice", password));
        }
    }
}

TEST_F(AccountsTest, PasswordsLongerThanAVimLogonCarriesAreRefused) {
    // Exactly at the limit of 39 characters, which must work; one more p makes 40 and must be
    // refused.
    const std::string longest(postoffice::maxPasswordLength, 'p');
    addUser("alice", "", longest);
    EXPECT_TRUE(postOffice().accounts().authenticate("alice", longest));
    try {
        addUser("bob", "", longest + "p");
        FAIL() << "a password of 40 characters was taken";
    } catch (const Error& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Invalid);
        EXPECT_NE(std::string(error.what()).find("at most 39"), std::string::npos) << error.what();
    }
    EXPECT_THROW(postOffice().accounts().setPassword("alice", longest + "p"), Error);
    // The refused change must not have touched the stored hash, so the earlier password still
    // opens the account.
    EXPECT_TRUE(postOffice().accounts().authenticate("alice", longest));
}

TEST_F(AccountsTest, AnAccountWhoseMaildirCannotBeMadeIsNotAdded) {
    // A plain file where the maildir belongs makes creating the folder fail. The temporary stream
    // closes at the end of the statement, so the text is on disk before addUser runs.
    std::ofstream(postOfficeFolder() / "mail" / "carol") << "in the way";
    EXPECT_THROW(addUser("carol"), Error);
    EXPECT_FALSE(postOffice().accounts().find("carol"));
    // Cleaning up after the failure must not remove what was there before.
    EXPECT_EQ(fileText(postOfficeFolder() / "mail" / "carol"), "in the way");
    // A failed addition must leave the post office able to take the next account.
    addUser("dave");
    EXPECT_TRUE(std::filesystem::is_directory(maildir("dave") / "new"));
}

}  // namespace
