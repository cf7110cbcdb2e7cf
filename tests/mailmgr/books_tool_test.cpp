// ostrelle-po book list / book entries show the directory as the name service keeps it.
#include "name_service_fixture.h"

#include <sys/wait.h>

#include <cstdio>

using namespace nstest;

namespace {

// The status is the tool's exit code, or -1 when the pipe could not be opened or the process did
// not exit normally. The output is what it wrote to standard output.
struct ToolRun {
    int status;
    std::string output;
};

class BooksToolTest : public NameServiceTest {
protected:
    // The command goes through a shell. The folder is in single quotes to stay one word, while the
    // arguments are left bare so that "book list" splits into two.
    ToolRun run(const std::string& arguments) {
        const std::string command = std::string(OSTRELLE_BINARY_DIR) + "/bin/ostrelle-po --postoffice '" +
                                    postOfficeFolder().string() + "' " + arguments + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return {-1, ""};
        std::string output;
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        // pclose waits for the child and gives a wait status, not the exit code, so it has to be
        // unpacked.
        const int status = pclose(pipe);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }
};

TEST_F(BooksToolTest, ListsBooksAndTheirEntries) {
    ASSERT_EQ(createUser(book(true), "Dora Dean", "dora@example.org"), NS_SUCCESS);
    addPublic("Team", true);
    struct Row {
        const char* arguments;
        int status;
        const char* output;
    };
    // The public count of 4 is the three accounts plus Team. ALICE finds the book listed as alice,
    // so case does not matter. The rows for bob and nobody print the same nothing, and only the
    // exit code tells an empty book from an unknown one.
    for (const Row& row :
         {Row{"book list", 0, "public\t4 entries\nalice\t1 entries\nbob\t0 entries\nCarol\t0 entries\n"},
          Row{"book entries public", 0,
              "user\tAlice Arden\talice@ostrelle.local\nuser\tbob\tbob@ostrelle.local\n"
              "user\tcarol c\tCarol@ostrelle.local\ngroup\tTeam\t0 members\n"},
          Row{"book entries ALICE", 0, "user\tDora Dean\tdora@example.org\n"},
          Row{"book entries bob", 0, ""},
          Row{"book entries nobody", 1, ""}}) {
        SCOPED_TRACE(row.arguments);
        const ToolRun result = run(row.arguments);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.output, row.output);
    }
}

}  // namespace
