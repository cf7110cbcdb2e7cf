// Both tools' command lines: getopt conventions, help, version and exit statuses, as a user
// meets them from the shell.
#include "postoffice_fixture.h"
#include "process.h"

namespace {

// The final slash lets a tool's name be appended directly.
const std::string binaries = std::string(OSTRELLE_BINARY_DIR) + "/bin/";

// Gives each test one account, alice, and a profile that names her as the login, so commands run
// without --user act on her inbox.
class CommandLine : public PostOfficeTest {
protected:
    // The base must go first: addUser needs its post office and writeProfile its profile folder.
    void SetUp() override {
        PostOfficeTest::SetUp();
        addUser("alice");
        writeProfile("[Microsoft Mail]\nLogin=alice\n");
    }
};

// Runs a tool once per row and compares exit code and both output streams. Help and version exit
// with 0 and leave standard error empty; a usage error exits with 2 and explains itself there.
TEST_F(CommandLine, UsageErrorsHelpAndVersion) {
    struct Row {
        const char* tool;
        std::vector<std::string> arguments;
        int exitCode;
        const char* out;  // what standard output starts with
        const char* err;  // what standard error holds
    };
    // Help is asked of the tool and of single commands, which answer with their own usage. Among
    // the errors, "--user" and "--to" stand last on their lines and so have no value to take,
    // while "--unread=yes" gives a value to an option that takes none.
    const Row rows[] = {
        {"ostrelle", {"--help"}, 0, "usage: ostrelle ", ""},
        {"ostrelle", {"-h"}, 0, "usage: ostrelle ", ""},
        {"ostrelle", {"--version"}, 0, "ostrelle ", ""},
        {"ostrelle", {"list", "--help"}, 0, "usage: ostrelle list [--unread]", ""},
        {"ostrelle", {"send", "-h"}, 0, "usage: ostrelle send ", ""},
        {"ostrelle", {}, 2, "", "ostrelle: no command given"},
        {"ostrelle", {"frobnicate"}, 2, "", "ostrelle: unknown command \"frobnicate\""},
        {"ostrelle", {"-x", "list"}, 2, "", "ostrelle: unknown option -x"},
        {"ostrelle", {"--user"}, 2, "", "ostrelle: option --user needs a value"},
        {"ostrelle", {"send", "--to", "alice", "--subject", "S", "--attachment", "F"}, 2, "",
         "ostrelle: unknown option --attachment"},
        {"ostrelle", {"send", "--to", "alice", "--CC", "carol", "--subject", "S"}, 2, "", "ostrelle: unknown option --CC"},
        {"ostrelle", {"send", "--subject", "S", "--to"}, 2, "", "ostrelle: option --to needs a value"},
        {"ostrelle", {"send", "--subject", "S"}, 2, "", "ostrelle: a message needs at least one --to recipient"},
        {"ostrelle", {"list", "--bogus", "x"}, 2, "", "ostrelle: unknown option --bogus"},
        {"ostrelle", {"list", "--unread=yes"}, 2, "", "ostrelle: option --unread takes no value"},
        {"ostrelle", {"list", "extra"}, 2, "", "ostrelle: list takes no arguments"},
        {"ostrelle-po", {"--help"}, 0, "usage: ostrelle-po ", ""},
        {"ostrelle-po", {"-h"}, 0, "usage: ostrelle-po ", ""},
        {"ostrelle-po", {"--version"}, 0, "ostrelle-po ", ""},
        {"ostrelle-po", {"user", "add", "--help"}, 0, "usage: ostrelle-po user add ", ""},
        {"ostrelle-po", {"user", "list", "--bogus"}, 2, "", "ostrelle-po: unknown option --bogus"},
    };
    for (const Row& row : rows) {
        // Names the failing row by its command line, such as "ostrelle list --help".
        std::string shown = row.tool;
        for (const std::string& word : row.arguments) shown += " " + word;
        SCOPED_TRACE(shown);
        ProcessResult result = runProcess(binaries + row.tool, row.arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
        // rfind from position 0 can match only at the start, so this is a prefix test. An empty
        // row.out matches whatever was printed, so the error rows do not check standard output.
        EXPECT_EQ(result.out.rfind(row.out, 0), 0u) << result.out;
        // An empty text needs its own branch, since as a prefix it would match any error output.
        if (*row.err == '\0') {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.err.rfind(row.err, 0), 0u) << result.err;
        }
        // The usage text may stand anywhere, because the error message comes first.
        if (row.exitCode == 2) {
            EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
        }
    }
}

// alice sends a message to herself, lists it and reads it, so each step depends on the one before.
// Between them the commands use "--to=alice", "--user=alice" and, after the word 1, "--user
// alice".
TEST_F(CommandLine, OptionValuesMayFollowAnEqualsSignAndOptionsMayFollowWords) {
    ProcessResult sent = runProcess(binaries + "ostrelle", {"send", "--to=alice", "--subject=Tea at four"}, "Body\n");
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ProcessResult listed = runProcess(binaries + "ostrelle", {"list", "--user=alice"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Tea at four"), std::string::npos) << listed.out;
    // The message just sent is the only one in the inbox, hence number 1.
    ProcessResult read = runProcess(binaries + "ostrelle", {"read", "1", "--user", "alice"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
}

// /dev/full can be opened, but each write to it fails for lack of space, so a tool that ignored
// the result of its output would wrongly exit with 0.
TEST_F(CommandLine, OutputThatCannotBeWrittenFailsTheCommand) {
    for (const std::string tool : {"ostrelle", "ostrelle-po"}) {
        SCOPED_TRACE(tool);
        // sh takes the word after the script as $0, so the path needs no quoting inside the
        // script. exec makes the tool's exit status that of sh.
        ProcessResult result = runProcess("sh", {"-c", "exec \"$0\" --help > /dev/full", binaries + tool});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, tool + ": cannot write to standard output: No space left on device\n");
    }
    // This must run before the delivery below, while the inbox is still empty.
    ProcessResult listed = runProcess("sh", {"-c", "exec \"$0\" list > /dev/full", binaries + "ostrelle"});
    EXPECT_EQ(listed.exitCode, 0) << "an empty listing writes nothing";
    // One message gives the listing a line to write, and the same command must now fail.
    deliver("alice", "From: bob@example.org\r\nSubject: Hello\r\n\r\nBody\r\n");
    listed = runProcess("sh", {"-c", "exec \"$0\" list > /dev/full", binaries + "ostrelle"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_NE(listed.err.find("No space left on device"), std::string::npos) << listed.err;
}

}  // namespace
