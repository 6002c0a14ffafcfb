/*
 * Runs the transaction guard against a real database file, with a fresh directory and connection
 * for each test. The guard is judged from outside by the rows left in table t, by the connection's
 * autocommit flag (nonzero when no transaction is open) and, in some tests, by the statement texts
 * it handed to its runner. Changes to t go through the fixture's Exec, which bypasses that runner,
 * so recorded texts hold the guard's own statements alone. Most guards sit in an inner block,
 * because their destructor has to run before the outcome can be checked.
 */
#include "lib/sqlite-transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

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
  // Guards are locals of the test body, so they have ended by the time the connection closes here.
  void TearDown() override { sqlite3_close(db_); }
  int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // Counts on db_ itself, which also sees its own uncommitted rows; a count alone therefore
  // doesn't prove a commit, and some tests check autocommit too. An aggregate without GROUP BY
  // yields exactly one row, so one step is enough.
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
  // Still the row of the first block: the insert of 2 succeeded but was undone when the aborted
  // guard ended.
  EXPECT_EQ(Rows(), 1);
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);
}

TEST_F(SqliteTransactionTest, ExplicitCommitAndRollback) {
  SqliteTransaction t(db_);
  ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (1);"), SQLITE_OK);
  EXPECT_TRUE(t.Commit());
  EXPECT_FALSE(static_cast<bool>(t));
  EXPECT_TRUE(!t);
  // One guard can be used again: Begin repeats the statement chosen at construction, and the
  // Rollback below undoes the second insert alone.
  EXPECT_TRUE(t.Begin());
  ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (2);"), SQLITE_OK);
  EXPECT_TRUE(t.Rollback());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(SqliteTransactionTest, FailedCommitRollsBack) {
  {
    SqliteTransaction t(db_);
    // No parent 42 exists, but the deferred key is checked at commit, so the insert itself
    // succeeds. The destructor's Commit then fails, SQLite keeps the transaction open, and the
    // destructor goes on to Rollback.
    ASSERT_EQ(Exec("INSERT INTO t (v, p) VALUES (1, 42);"), SQLITE_OK);
  }
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(SqliteTransactionTest, BeginFailsInsideAnOpenTransaction) {
  ASSERT_EQ(Exec("BEGIN;"), SQLITE_OK);
  // SQLite refuses a BEGIN inside a transaction, so the guard stays closed and its destructor
  // won't end a transaction it didn't begin.
  SqliteTransaction t(db_);
  EXPECT_TRUE(!t);
  // Succeeds only if the outer transaction is still open after the guard's failed begin.
  ASSERT_EQ(Exec("ROLLBACK;"), SQLITE_OK);
}

// Every text a guard runs, in order, through a runner that also runs it.
class RecordedRuns {
 public:
  // The runner captures this object by pointer, so it must outlive the guard that uses it.
  explicit RecordedRuns(sqlite3* db) : db_(db) {}
  SqliteTransaction::Runner Runner() {
    return [this](const char* sql) {
      // Copied into a string, since the guard may pass the text of a temporary, as Rollback does.
      texts_.push_back(sql);
      return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    };
  }
  std::string Texts() const {
    std::string out;
    for (const std::string& t : texts_) out += (out.empty() ? "" : " ") + t;
    return out;
  }

 private:
  sqlite3* db_;
  std::vector<std::string> texts_;
};

TEST_F(SqliteTransactionTest, EachKindRunsItsOwnStatements) {
  using Kind = SqliteTransaction::Kind;
  using AtScopeEnd = SqliteTransaction::AtScopeEnd;
  // How the case ends the guard: by an explicit call, or with kScope by leaving it to the
  // destructor.
  enum class End { kCommit, kRollback, kScope };
  struct Case {
    const char* name;
    Kind kind;
    AtScopeEnd at_scope_end;
    End end;
    const char* want;
    int rows;  // rows of t afterwards
  };
  // Where a case ends explicitly, at_scope_end asks for the opposite, so a guard that ignored the
  // call would give the wrong texts and row count.
  const Case kCases[] = {
      {"immediate, committed", Kind::kImmediate, AtScopeEnd::kRollback, End::kCommit,
       "BEGIN IMMEDIATE TRANSACTION; END TRANSACTION;", 1},
      {"immediate, rolled back", Kind::kImmediate, AtScopeEnd::kCommit, End::kRollback,
       "BEGIN IMMEDIATE TRANSACTION; ROLLBACK TRANSACTION;", 0},
      {"deferred, committed at scope end", Kind::kDeferred, AtScopeEnd::kCommit, End::kScope,
       "BEGIN TRANSACTION; COMMIT TRANSACTION;", 1},
      {"deferred, rolled back at scope end", Kind::kDeferred, AtScopeEnd::kRollback, End::kScope,
       "BEGIN TRANSACTION; ROLLBACK TRANSACTION;", 0},
      {"savepoint, released", Kind::kSavepoint, AtScopeEnd::kRollback, End::kCommit,
       "SAVEPOINT lk_change; RELEASE lk_change;", 1},
      {"savepoint, undone at scope end", Kind::kSavepoint, AtScopeEnd::kRollback, End::kScope,
       "SAVEPOINT lk_change; ROLLBACK TO lk_change; RELEASE lk_change;", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Exec("DELETE FROM t;"), SQLITE_OK);
    RecordedRuns runs(db_);
    {
      SqliteTransaction t(db_, {c.kind, c.at_scope_end, "lk_change", runs.Runner()});
      ASSERT_TRUE(static_cast<bool>(t));
      ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (1);"), SQLITE_OK);
      if (c.end == End::kCommit) EXPECT_TRUE(t.Commit());
      if (c.end == End::kRollback) EXPECT_TRUE(t.Rollback());
    }
    // Compared after the block, so that statements run by the destructor are included.
    EXPECT_EQ(runs.Texts(), c.want);
    EXPECT_EQ(Rows(), c.rows);
    // Holds for savepoints too: one opened outside a transaction starts one, and releasing it
    // commits.
    EXPECT_NE(sqlite3_get_autocommit(db_), 0);
  }
}

TEST_F(SqliteTransactionTest, ASavepointUndoesOnlyItsOwnChange) {
  SqliteTransaction outer(db_, {SqliteTransaction::Kind::kImmediate, SqliteTransaction::AtScopeEnd::kRollback});
  ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (1);"), SQLITE_OK);
  {
    SqliteTransaction inner(db_, {SqliteTransaction::Kind::kSavepoint, SqliteTransaction::AtScopeEnd::kRollback,
                                  "inner"});
    ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (2);"), SQLITE_OK);
  }
  // Zero means a transaction is open: releasing the inner savepoint ended only that level.
  EXPECT_EQ(sqlite3_get_autocommit(db_), 0) << "the outer transaction is still open";
  ASSERT_TRUE(outer.Commit());
  EXPECT_EQ(Rows(), 1);
}

TEST_F(SqliteTransactionTest, OnlyAnImmediateTransactionTakesTheWriteLockAtOnce) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.path("t.sqlite").c_str(), &other), SQLITE_OK);
  // Probes for the write lock and gives it back at once. If BEGIN fails, sqlite3_exec stops there
  // and returns its code; with no busy time-out set, that is an immediate SQLITE_BUSY.
  auto other_writes = [&] { return sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr); };
  {
    SqliteTransaction deferred(db_, {SqliteTransaction::Kind::kDeferred, SqliteTransaction::AtScopeEnd::kRollback});
    // The deferred guard has begun but run no statement yet, so it holds no lock.
    EXPECT_EQ(other_writes(), SQLITE_OK);
    ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (1);"), SQLITE_OK);
    EXPECT_EQ(other_writes(), SQLITE_BUSY) << "locked by its first write";
  }
  {
    SqliteTransaction immediate(db_, {SqliteTransaction::Kind::kImmediate, SqliteTransaction::AtScopeEnd::kRollback});
    EXPECT_EQ(other_writes(), SQLITE_BUSY);
  }
  EXPECT_EQ(other_writes(), SQLITE_OK);
  sqlite3_close(other);
}

TEST_F(SqliteTransactionTest, ATransactionSqliteEndedItselfNeedsNoRollback) {
  RecordedRuns runs(db_);
  SqliteTransaction t(db_, {SqliteTransaction::Kind::kImmediate, SqliteTransaction::AtScopeEnd::kRollback, "",
                            runs.Runner()});
  ASSERT_EQ(Exec("INSERT INTO t (v) VALUES (1);"), SQLITE_OK);
  // As after a full disk: the transaction is gone under the guard.
  ASSERT_EQ(Exec("ROLLBACK;"), SQLITE_OK);
  // Autocommit is already on, so Rollback only closes the guard; the texts below still hold just
  // the BEGIN.
  EXPECT_TRUE(t.Rollback());
  EXPECT_FALSE(static_cast<bool>(t));
  EXPECT_EQ(runs.Texts(), "BEGIN IMMEDIATE TRANSACTION;");
}

TEST_F(SqliteTransactionTest, ABeginTheRunnerRefusesLeavesNothingOpen) {
  std::vector<std::string> texts;
  {
    // The runner refuses without calling SQLite. With kCommit, a guard that wrongly thought itself
    // open would send a second text at scope end.
    SqliteTransaction t(db_, {SqliteTransaction::Kind::kImmediate, SqliteTransaction::AtScopeEnd::kCommit, "",
                              [&](const char* sql) {
                                texts.push_back(sql);
                                return SQLITE_BUSY;
                              }});
    EXPECT_TRUE(!t);
  }
  EXPECT_EQ(texts.size(), 1u) << "nothing to end at scope end";
  EXPECT_NE(sqlite3_get_autocommit(db_), 0);
}

}  // namespace
