/*
 * Runs the transaction guard against a real SQLite file and checks row counts and guard state
 * after each way a transaction can end. The fixture opens a new database for each test, and the
 * guard shares its connection with the test's own statements.
 */
#include "client/sqlite-transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "lib/testing/temp-dir.h"

namespace {

class SqliteTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(dir_.path("t.sqlite").c_str(), &db_), SQLITE_OK);
    // A deferred foreign key makes a commit fail while the statements ran.
    ASSERT_EQ(Exec("PRAGMA foreign_keys = ON;"
                   "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                   "CREATE TABLE t (v INTEGER, p INTEGER REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED);"),
              SQLITE_OK);
  }
  void TearDown() override { sqlite3_close(db_); }
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // Reads through the writing connection, so rows of a still open transaction count too; the
  // number alone does not prove a commit.
  int Rows() {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT count(*) FROM t;", -1, &s, nullptr);
    sqlite3_step(s);
    const int n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }

  larkspan::testing::TempDir dir_{"sqlite-transaction"};
  sqlite3* db_ = nullptr;
};

TEST_F(SqliteTransactionTest, CommitsAtScopeEndUnlessAborted) {
  {
    SqliteTransaction t(db_);
    ASSERT_TRUE(static_cast<bool>(t));
    ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (1);"), SQLITE_OK);
  }
  EXPECT_EQ(Rows(), 1);
  {
    SqliteTransaction t(db_);
    ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (2);"), SQLITE_OK);
    t.Abort();
  }
  EXPECT_EQ(Rows(), 1);
  // Nonzero means autocommit is back on, so no transaction was left open.
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);
}

TEST_F(SqliteTransactionTest, ExplicitCommitAndRollback) {
  SqliteTransaction t(db_);
  ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (1);"), SQLITE_OK);
  EXPECT_TRUE(t.Commit());
  EXPECT_FALSE(static_cast<bool>(t));
  EXPECT_TRUE(!t);
  // A guard can begin again once its transaction has ended.
  EXPECT_TRUE(t.Begin());
  ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (2);"), SQLITE_OK);
  EXPECT_TRUE(t.Rollback());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(SqliteTransactionTest, FailedCommitRollsBack) {
  {
    SqliteTransaction t(db_);
    // The parent table is empty, so key 42 passes here but fails the destructor's commit, which
    // then rolls back.
    ASSERT_EQ(Exec("INSERT INTO t (v, p) VALUES (1, 42);"), SQLITE_OK);
  }
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(SqliteTransactionTest, BeginFailsInsideAnOpenTransaction) {
  ASSERT_EQ(Exec("BEGIN;"), SQLITE_OK);
  // SQLite refuses a nested BEGIN, so the guard owns nothing and its destructor runs no SQL.
  SqliteTransaction t(db_);
  EXPECT_TRUE(!t);
  ASSERT_EQ(Exec("ROLLBACK;"), SQLITE_OK);
}

}  // namespace
