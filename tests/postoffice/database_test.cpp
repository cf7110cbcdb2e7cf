#include "postoffice_fixture.h"

namespace {

class DatabaseTest : public PostOfficeTest {
protected:
    void SetUp() override {
        PostOfficeTest::SetUp();
        db().execute("CREATE TABLE notes (id INTEGER PRIMARY KEY, text TEXT)");
    }
    postoffice::Database& db() { return postOffice().database(); }
    void insert(const std::string& text) { db().prepare("INSERT INTO notes (text) VALUES (?1)").bind(1, text).run(); }
    std::vector<std::string> notes() {
        std::vector<std::string> texts;
        auto rows = db().prepare("SELECT text FROM notes ORDER BY id");
        while (rows.step()) texts.push_back(rows.text(0));
        return texts;
    }
};

TEST_F(DatabaseTest, ParametersAreDataNeverSql) {
    const std::string hostile = "x'); DROP TABLE notes; --";
    insert(hostile);
    EXPECT_EQ(notes(), std::vector<std::string>{hostile});
}

TEST_F(DatabaseTest, ATransactionWithoutCommitLeavesNothing) {
    {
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

TEST_F(DatabaseTest, FailuresAreStorageErrors) {
    try {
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
