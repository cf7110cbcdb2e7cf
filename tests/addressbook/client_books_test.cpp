// ostrelle books and ostrelle entries from end to end, over a temporary post office.
#include "address_book_fixture.h"
#include "process.h"

namespace {

const std::string client = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle";

// The base fixture runs first because bob and the two personal entries go into the post office it
// sets up. The client runs as a separate process, so a row sees only what has been stored there.
class ClientBooks : public AddressBookTest {
protected:
    void SetUp() override {
        AddressBookTest::SetUp();
        addUser("bob");
        addPersonal("Staff", true);
        // The name holds an escape byte. The rows expect "Carl?[2J", so that one byte is printed
        // as a question mark while the printable characters after it stay.
        addPersonal("Carl\x1b[2J", false, "carl@elsewhere.example");
    }
};

TEST_F(ClientBooks, ListsBooksAndEntries) {
    struct Row {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
        std::string err;
    };
    const std::string domain = postOffice().domain();
    const std::string entriesUsage = "usage: ostrelle entries BOOK [--users|--groups]\nTry \"ostrelle entries --help\".\n";
    // Exit code 1 stands for a book that does not exist and 2 for wrong arguments. In both cases
    // standard output stays empty, and only code 2 adds the usage text.
    const Row rows[] = {
        {{"books"}, 0, std::string(publicBookName) + "\n" + personalBookName + "\n", ""},
        {{"entries", VIM_AB_PUBLIC}, 0, "user\tAnn Archer\tann@" + domain + "\nuser\tbob\tbob@" + domain + "\n", ""},
        {{"entries", personalBookName}, 0, "user\tCarl?[2J\tcarl@elsewhere.example\ngroup\tStaff\n", ""},
        {{"entries", VIM_AB_PRIVATE, "--users"}, 0, "user\tCarl?[2J\tcarl@elsewhere.example\n", ""},
        {{"entries", VIM_AB_PRIVATE, "--groups"}, 0, "group\tStaff\n", ""},
        {{"entries", "vim_public"}, 1, "", "ostrelle: no address book \"vim_public\" (see ostrelle books)\n"},
        {{"entries", VIM_AB_PRIVATE, "--users", "--groups"}, 2, "", "ostrelle: give --users or --groups, not both\n" + entriesUsage},
        {{"entries"}, 2, "", "ostrelle: entries takes one address book name\n" + entriesUsage},
        {{"books", "extra"}, 2, "", "ostrelle: books takes no arguments\nusage: ostrelle books\nTry \"ostrelle books --help\".\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments[0] + (row.arguments.size() > 1 ? " " + row.arguments[1] : ""));
        // The user option goes before the command words, so each row runs as ann and
        // VIM_AB_PRIVATE leads to her book.
        std::vector<std::string> arguments{"--user", "ann"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        ProcessResult result = runProcess(client, arguments);
        EXPECT_EQ(result.exitCode, row.exitCode);
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.err, row.err);
    }
}

}  // namespace
