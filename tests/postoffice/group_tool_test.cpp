// ostrelle-po group ...: the public list's groups, kept by the administrator.
#include "directory.h"
#include "postoffice_fixture.h"
#include "process.h"

namespace {

const std::string tool = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle-po";

class GroupTool : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        // One account has a full name and the other has none, so a listing shows "Alice Archer"
        // for the first and the login again for bob.
        addUser("alice", "Alice Archer");
        addUser("bob");
    }
    // Each call is a process of its own, so a row sees only what the rows before it have stored.
    ProcessResult po(const std::vector<std::string>& arguments) { return runProcess(tool, arguments, ""); }
};

TEST_F(GroupTool, Table) {
    struct Row {
        std::vector<std::string> arguments;
        int exitCode;
        const char* out;
        const char* err;  // a part of standard error
    };
    // The rows build on each other and must stay in this order. Names match whatever their case
    // and are shown as first added. Exit code 1 means the request was refused, 2 that the command
    // was malformed. Tea Club counts 3 members after four additions, as adding bob twice counts
    // once. Inner and Tea Club may contain each other, though no group may contain itself; a
    // listing gives direct members only, so the circle does not matter there.
    const Row rows[] = {
        {{"group", "add", "Tea Club"}, 0, "", ""},
        {{"group", "add", "Inner"}, 0, "", ""},
        {{"group", "add", "tea club"}, 1, "", "already has an entry \"Tea Club\""},
        {{"group", "add", "alice archer"}, 1, "", "already has an entry \"Alice Archer\""},
        {{"group", "add", "BOB"}, 1, "", "is the login of an account"},
        {{"group", "add", "a@b"}, 2, "", "bad group name"},
        {{"group", "add", ""}, 2, "", "bad group name"},
        {{"group", "add", std::string(1024, 'x')}, 2, "", "bad group name"},
        {{"group", "member", "add", "tea club", "ALICE"}, 0, "", ""},
        {{"group", "member", "add", "Tea Club", "bob"}, 0, "", ""},
        {{"group", "member", "add", "Tea Club", "bob"}, 0, "", ""},
        {{"group", "member", "add", "Tea Club", "inner"}, 0, "", ""},
        {{"group", "member", "add", "Inner", "Tea Club"}, 0, "", ""},
        {{"group", "member", "add", "Inner", "inner"}, 1, "", "member of itself"},
        {{"group", "member", "add", "Tea Club", "nobody"}, 1, "", "no account or public group \"nobody\""},
        {{"group", "member", "add", "Nothing", "bob"}, 1, "", "no group \"Nothing\""},
        {{"group", "list"}, 0, "Inner\t1 members\nTea Club\t3 members\n", ""},
        {{"group", "list", "TEA CLUB"}, 0, "user\talice\tAlice Archer\nuser\tbob\tbob\ngroup\tInner\n", ""},
        {{"group", "member", "remove", "Tea Club", "alice"}, 0, "", ""},
        {{"group", "list", "Tea Club"}, 0, "user\tbob\tbob\ngroup\tInner\n", ""},
        {{"group", "list", "Tea Club", "more"}, 2, "", "wrong number of arguments"},
        {{"group", "member"}, 2, "", "subcommand of \"group\""},
        {{"group", "member", "add", "Tea Club"}, 2, "", "wrong number of arguments"},
    };
    for (const Row& row : rows) {
        std::string shown;
        // Words are cut to 20 characters so that the name of 1024 does not flood the trace.
        for (const std::string& word : row.arguments) shown += word.substr(0, 20) + " ";
        SCOPED_TRACE(shown);
        ProcessResult result = po(row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode) << result.err;
        // Standard output has to match in full, including tabs and order, while for errors a
        // telling part is enough.
        EXPECT_EQ(result.out, row.out);
        EXPECT_NE(result.err.find(row.err), std::string::npos) << result.err;
    }
    // The directory is opened here after all the commands, so it reads what they stored: public
    // groups must not turn up in alice's personal book.
    postoffice::Directory directory(postOffice());
    EXPECT_TRUE(directory.entries(directory.personalBook(postOffice().accounts().find("alice")->id)).empty())
        << "the accounts' own books stay as they were";
}

}  // namespace
