/*
 * Checks the post office's SQLite layer: bound parameters, nested transactions, prepared
 * statements used more than once, and when a connection sees what another one committed. Each test
 * starts from an empty notes table made in SetUp(); insert() writes to it through the post
 * office's own connection and notes() reads it back in id order. The tests about visibility open a
 * second Database on the same postoffice.db, so that two connections work on one file within one
 * process.
 */
#include "postoffice_fixture.h"

namespace {

class DatabaseTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        // SQLite numbers the rows of an INTEGER PRIMARY KEY itself, upwards from 1, so ordering by
        // id gives the order of insertion.
        db().execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    }
    postoffice::Database& db() { return postOffice().database(); }
    void insert(const std::string& text) { db().prepare("INSERT INTO notes (text) VALUES (?1)").bind(1, text).run(); }
    std::vector<std::string> notes() {
        std::vector<std::string> texts;
        // The statement ends with the function, so notes() leaves no read open behind it.
        auto rows = db().prepare("SELECT text FROM notes ORDER BY id");
        while (rows.step()) texts.push_back(rows.text(0));
        return texts;
    }
};

TEST_F(DatabaseTest, ParametersAreDataNeverSql) {
    // Pasted into the SQL, the quote and parenthesis would close the VALUES list and the rest
    // would drop the table.
    const std::string hostile = "x'); DROP TABLE notes; --";
    insert(hostile);
    EXPECT_EQ(notes(), std::vector<std::string>{hostile});
}

TEST_F(DatabaseTest, ATransactionWithoutCommitLeavesNothing) {
    {
        // The block ends without commit(), so the destructor has to roll the insert back.
        postoffice::Transaction transaction(db());
        insert("lost");
    }
    {
        postoffice::Transaction transaction(db());
        insert("kept");
        transaction.commit();
    }
    EXPECT_EQ(notes(), std::vector<std::string>{"kept"});
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(DatabaseTest, ANestedTransactionRollsBackOnlyItsOwnPart) {
    postoffice::Transaction outer(db());
    insert("outer");
    {
        postoffice::Transaction inner(db());
        insert("inner, undone");
    }
    {
        postoffice::Transaction inner(db());
        insert("inner, kept");
        inner.commit();
    }
    outer.commit();
    EXPECT_EQ(notes(), (std::vector<std::string>{"outer", "inner, kept"}));
}

TEST_F(DatabaseTest, AStatementPreparedAgainWhileInUseIsItsOwn) {
    insert("first");
    insert("second");
    // notes() below prepares the very same SQL while this statement stands on its first row. If
    // both shared one cursor, the next step here would not give "second".
    auto outer = db().prepare("SELECT text FROM notes ORDER BY id");
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(notes(), (std::vector<std::string>{"first", "second"}));
    ASSERT_TRUE(outer.step());
    EXPECT_EQ(outer.text(0), "second");
    EXPECT_FALSE(outer.step());
}

TEST_F(DatabaseTest, AStatementTakenAgainHasNoBindingsLeft) {
    insert("only");
    // An unbound parameter is NULL and id never is, so the second use finds a row only if the 1
    // bound by the first is still there.
    const char* byId = "SELECT text FROM notes WHERE id IS ?1";
    {
        auto bound = db().prepare(byId);
        ASSERT_TRUE(bound.bind(1, 1).step());
    }
    EXPECT_FALSE(db().prepare(byId).step());
}

// What another connection commits is seen once a read ends: an unfinished statement or a
// read transaction that ended holds no old state of the database.
TEST_F(DatabaseTest, AReadSeesOneStateUntilItEnds) {
    insert("before");
    postoffice::Database other(postOfficeFolder() / "postoffice.db");
    auto addOther = [&](const char* text) {
        other.prepare("INSERT INTO notes (text) VALUES (?1)").bind(1, text).run();
    };
    {
        auto unfinished = db().prepare("SELECT text FROM notes ORDER BY id");
        ASSERT_TRUE(unfinished.step());
    }
    addOther("after a statement");
    EXPECT_EQ(notes(), (std::vector<std::string>{"before", "after a statement"}));
    {
        // Both counts inside the block are 2 although a third row is committed between them; it
        // shows once the block ends.
        postoffice::ReadTransaction reading(db());
        EXPECT_EQ(notes().size(), 2u);
        addOther("during a read");
        EXPECT_EQ(notes().size(), 2u);
    }
    EXPECT_EQ(notes().size(), 3u);
    EXPECT_FALSE(db().inTransaction());
}

// A read held across calls (a list walked) gives way to a write, which starts from what
// another connection committed meanwhile instead of failing on the old state.
TEST_F(DatabaseTest, AHeldReadGivesWayToAWrite) {
    insert("before");
    postoffice::Database other(postOfficeFolder() / "postoffice.db");
    db().holdRead();
    EXPECT_EQ(notes().size(), 1u);
    other.prepare("INSERT INTO notes (text) VALUES ('other')").run();
    EXPECT_EQ(notes().size(), 1u);
    {
        // In WAL mode SQLite refuses to turn a read of an outdated state into a write, so the held
        // read has to end before this transaction begins. The new row then comes after "other" in
        // id order.
        postoffice::Transaction transaction(db());
        insert("own");
        transaction.commit();
    }
    EXPECT_EQ(notes(), (std::vector<std::string>{"before", "other", "own"}));
    db().releaseRead();
    EXPECT_FALSE(db().inTransaction());
}

TEST_F(DatabaseTest, FailuresAreStorageErrors) {
    try {
        // SQLite looks up tables while it compiles a statement, so prepare() itself has to throw,
        // before any step.
        db().prepare("SELECT nothing FROM nowhere");
        FAIL() << "prepared a statement on a missing table";
    } catch (const postoffice::Error& error) {
        EXPECT_EQ(error.kind(), postoffice::ErrorKind::Storage);
    }
    auto mode = db().prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
}

}  // namespace
