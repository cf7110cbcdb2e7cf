/*
 * Checks how message files get from a Maildir's tmp/ into its new/, and how rows of the deliveries
 * table let a later process finish what an earlier one began. One test lays out by hand the files
 * and rows of an interrupted delivery and opens a second post office on the same folder; another
 * commits three copies together; the last looks at which old files a delivery clears from tmp/.
 * The helpers write to tmp/ and to the table directly, so they depend on the Maildir layout and on
 * the table's columns.
 */
#include "delivery.h"
#include "postoffice_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class DeliveryTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        for (const char* login : {"alice", "bob", "carol"}) addUser(login);
    }
    // A message file left in login's tmp/ under name, last changed hoursAgo hours ago.
    fs::path leaveInTmp(const std::string& login, const std::string& name, int hoursAgo = 0) {
        fs::path file = maildir(login) / "tmp" / name;
        std::ofstream(file, std::ios::binary) << "Subject: left\n\nbody\n";
        struct utimbuf times {};
        // The age is set on the file itself, as the tests cannot wait for hours. The largest one
        // used, 24 * 400 hours, is 34,560,000 seconds and fits an int.
        times.actime = times.modtime = std::time(nullptr) - hoursAgo * 3600;
        ::utime(file.c_str(), &times);
        return file;
    }
    // The path is stored as given, so a test can enter one that leads out of the post office. All
    // rows share the batch 'b'.
    void record(const std::string& maildirText, const std::string& name) {
        postOffice()
            .database()
            .prepare("INSERT INTO deliveries (batch, maildir, name) VALUES ('b', ?1, ?2)")
            .bind(1, maildirText)
            .bind(2, name)
            .run();
    }
    size_t recorded() {
        postoffice::Statement count = postOffice().database().prepare("SELECT count(*) FROM deliveries");
        return count.step() ? static_cast<size_t>(count.integer(0)) : 0;
    }
};

// What a process that died after recording a delivery left: copies in tmp/ and the record.
// The next process to open the post office moves every copy still there into new/, and
// acts on no record that names anything but a message of a Maildir of the post office.
TEST_F(DeliveryTest, ARecordedDeliveryIsFinishedByTheNextProcess) {
    // The three accounts stand for three moments of the crash: alice's copy is still only in tmp/,
    // bob's has both names, and carol's is already in new/ with nothing left to move.
    leaveInTmp("alice", "1700000000.M1P1Q1.host");
    fs::create_hard_link(leaveInTmp("bob", "1700000000.M1P1Q1.host"),
                         maildir("bob") / "new" / "1700000000.M1P1Q1.host");  // died after link, before unlink
    std::ofstream(maildir("carol") / "new" / "1700000000.M1P1Q1.host") << "moved before the crash";
    // The folder has a tmp/ and a new/ of its own, so a move there would succeed if the record's
    // path were accepted.
    fs::path outside = root() / "outside";
    fs::create_directories(outside / "tmp");
    fs::create_directories(outside / "new");
    std::ofstream(outside / "tmp" / "planted") << "x";
    // Joined to alice's tmp/, the name "../tmp/planted" recorded below leads to this file, so only
    // a check of the name itself keeps it in place.
    leaveInTmp("alice", "planted");
    record("mail/alice", "1700000000.M1P1Q1.host");
    record("mail/bob", "1700000000.M1P1Q1.host");
    record("mail/carol", "1700000000.M1P1Q1.host");
    record("../outside", "planted");
    // The path is computed so that this record leads to the outside folder wherever the post
    // office lies below the root.
    record(fs::relative(outside, postOfficeFolder()).string(), "planted");
    record("mail/alice", "../tmp/planted");
    record("mail/alice", ".planted");
    ASSERT_EQ(recorded(), 7u);

    postoffice::PostOffice next(postOfficeFolder());
    // No delivery or listing follows, so the unfinished deliveries have to be done by the time
    // database() returns.
    next.database();
    for (const char* login : {"alice", "bob", "carol"}) {
        SCOPED_TRACE(login);
        EXPECT_TRUE(fs::exists(maildir(login) / "new" / "1700000000.M1P1Q1.host"));
        EXPECT_FALSE(fs::exists(maildir(login) / "tmp" / "1700000000.M1P1Q1.host"));
    }
    EXPECT_TRUE(fs::exists(outside / "tmp" / "planted"));
    EXPECT_TRUE(fs::exists(maildir("alice") / "tmp" / "planted"));
    // The refused records are gone as well, so they are not tried again at each opening.
    EXPECT_EQ(recorded(), 0u);
}

TEST_F(DeliveryTest, CopiesGoIntoNewTogetherAndTheRecordGoes) {
    std::vector<postoffice::PendingDelivery> pending;
    for (const char* login : {"alice", "bob", "carol"}) pending.emplace_back(maildir(login));
    const std::string text = "Subject: together\n\nbody\n";
    // The text is written once, and before the loop, because the other copies are taken from this
    // first one.
    pending.front().write(text.data(), text.size());
    for (size_t i = 1; i < pending.size(); ++i) pending[i].copyOf(pending.front());
    std::vector<std::string> ids = postoffice::commitTogether(postOffice().database(), postOfficeFolder(), pending);
    ASSERT_EQ(ids.size(), 3u);
    for (const char* login : {"alice", "bob", "carol"}) {
        SCOPED_TRACE(login);
        std::vector<postoffice::MessageEntry> messages = postOffice().mailbox(login).messages();
        ASSERT_EQ(messages.size(), 1u);
        std::ifstream in(messages[0].path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
        EXPECT_TRUE(fs::is_empty(maildir(login) / "tmp"));
    }
    EXPECT_EQ(recorded(), 0u);
}

TEST_F(DeliveryTest, FilesLeftInTmpLongerThan36HoursGoWithTheNextDelivery) {
    // 35 and 37 hours lie an hour to either side of the limit, so the time the test takes to run
    // cannot tip a row over.
    struct Row {
        const char* name;
        int hoursAgo;
        bool kept;
    } rows[] = {{"fresh", 0, true}, {"young", 35, true}, {"stale", 37, false}, {"ancient", 24 * 400, false}};
    for (const Row& row : rows) leaveInTmp("bob", row.name, row.hoursAgo);
    leaveInTmp("alice", "stale", 37);
    deliver("bob", "Subject: new\n\nbody\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fs::exists(maildir("bob") / "tmp" / row.name), row.kept);
    }
    EXPECT_TRUE(fs::exists(maildir("alice") / "tmp" / "stale")) << "a mailbox nothing was delivered to";
}

}  // namespace
