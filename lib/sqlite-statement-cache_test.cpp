#include "lib/sqlite-statement-cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;
using Statement = SqliteStatementCache::Statement;

// A database file in WAL mode with t(k INTEGER PRIMARY KEY, v TEXT)
// holding (1, 'one'), (2, 'two'), (3, 'three').
class StatementCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path("db.sqlite");
    db_ = Open();
    ASSERT_EQ(Run(db_, "PRAGMA journal_mode = WAL; CREATE TABLE t (k INTEGER PRIMARY KEY, v TEXT);"
                       "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');"),
              SQLITE_OK);
    cache_.Attach(db_);
  }
  void TearDown() override {
    cache_.Detach();
    EXPECT_EQ(sqlite3_close(db_), SQLITE_OK) << "a statement outlived Detach";
  }

  sqlite3* Open() {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    return db;
  }
  static int Run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

  // The v of row `k`, through the cache; "<none>" when no row, "<error>".
  std::string ValueOf(int k) {
    Statement s;
    if (cache_.Prepare("SELECT v FROM t WHERE k = ?1;", &s) != SQLITE_OK) return "<error>";
    sqlite3_bind_int(s.get(), 1, k);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return "<none>";
    if (rc != SQLITE_ROW) return "<error>";
    return reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
  }

  TempDir dir_{"statement-cache"};
  std::string path_;
  sqlite3* db_ = nullptr;
  SqliteStatementCache cache_;
};

TEST_F(StatementCacheTest, AStatementGivenBackIsReusedResetAndWithoutItsBindings) {
  sqlite3_stmt* first = nullptr;
  {
    Statement s;
    ASSERT_EQ(cache_.Prepare("SELECT v FROM t WHERE k = ?1;", &s), SQLITE_OK);
    first = s.get();
    sqlite3_bind_int(s.get(), 1, 2);
    // Left on its first row: giving it back must end the read.
    ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
  }
  Statement again;
  ASSERT_EQ(cache_.Prepare("SELECT v FROM t WHERE k = ?1;", &again), SQLITE_OK);
  EXPECT_EQ(again.get(), first);
  EXPECT_EQ(cache_.size(), 1u);
  // Its binding was cleared: ?1 is NULL, which matches no row.
  EXPECT_EQ(sqlite3_step(again.get()), SQLITE_DONE);
  again.reset();
  // No statement of the connection is running: a table can be dropped,
  // and another connection can take the write lock and checkpoint.
  sqlite3* other = Open();
  EXPECT_EQ(Run(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (4, 'four'); COMMIT;"), SQLITE_OK);
  int log_frames = -1, checkpointed = -1;
  EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &log_frames, &checkpointed),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_close(other), SQLITE_OK);
  EXPECT_EQ(ValueOf(4), "four");
  EXPECT_EQ(Run(db_, "DROP TABLE t;"), SQLITE_OK);
}

TEST_F(StatementCacheTest, ATextAskedForWhileItsStatementIsOutGetsAStatementOfItsOwn) {
  // An outer walk over the rows asks for the same text for every row.
  Statement outer;
  ASSERT_EQ(cache_.Prepare("SELECT v FROM t WHERE k >= ?1 ORDER BY k;", &outer), SQLITE_OK);
  sqlite3_bind_int(outer.get(), 1, 1);
  std::vector<std::string> seen;
  while (sqlite3_step(outer.get()) == SQLITE_ROW) {
    Statement inner;
    ASSERT_EQ(cache_.Prepare("SELECT v FROM t WHERE k >= ?1 ORDER BY k;", &inner), SQLITE_OK);
    ASSERT_NE(inner.get(), outer.get());
    sqlite3_bind_int(inner.get(), 1, 3);
    ASSERT_EQ(sqlite3_step(inner.get()), SQLITE_ROW);
    seen.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(outer.get(), 0))) + "/" +
                   reinterpret_cast<const char*>(sqlite3_column_text(inner.get(), 0)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one/three", "two/three", "three/three"}));
  EXPECT_EQ(cache_.size(), 1u);
}

TEST_F(StatementCacheTest, ANewTextTakesThePlaceOfTheLeastRecentlyUsedGivenBack) {
  SqliteStatementCache small(2);
  small.Attach(db_);
  auto prepare = [&](const std::string& sql) {
    Statement s;
    EXPECT_EQ(small.Prepare(sql, &s), SQLITE_OK) << sql;
    EXPECT_EQ(sqlite3_step(s.get()), SQLITE_ROW) << sql;
    return s.get();
  };
  sqlite3_stmt* a = prepare("SELECT 1;");
  sqlite3_stmt* b = prepare("SELECT 2;");
  EXPECT_EQ(prepare("SELECT 1;"), a);  // now the most recent
  (void)prepare("SELECT 3;");         // takes b's place
  EXPECT_EQ(small.size(), 2u);
  EXPECT_EQ(prepare("SELECT 1;"), a);
  (void)b;  // finalized: its address may come back for any new statement

  // With every kept statement out, a new text is a statement of its own.
  Statement one, three, four;
  ASSERT_EQ(small.Prepare("SELECT 1;", &one), SQLITE_OK);
  ASSERT_EQ(small.Prepare("SELECT 3;", &three), SQLITE_OK);
  ASSERT_EQ(small.Prepare("SELECT 4;", &four), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(four.get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(four.get(), 0), 4);
  EXPECT_EQ(small.size(), 2u);
  one.reset();
  three.reset();
  four.reset();
  small.Detach();
}

TEST_F(StatementCacheTest, AStatementOutAtDetachIsFinalizedByItsHandleAndTheConnectionCloses) {
  Statement out;
  ASSERT_EQ(cache_.Prepare("SELECT v FROM t ORDER BY k;", &out), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(out.get()), SQLITE_ROW);
  {
    Statement kept;
    ASSERT_EQ(cache_.Prepare("SELECT 1;", &kept), SQLITE_OK);
  }
  cache_.Detach();
  EXPECT_EQ(cache_.size(), 0u);
  // Still usable until it goes.
  ASSERT_EQ(sqlite3_step(out.get()), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(out.get(), 0)), "two");
  out.reset();
  Statement none;
  EXPECT_EQ(cache_.Prepare("SELECT 1;", &none), SQLITE_MISUSE);
  EXPECT_FALSE(none);
  // TearDown closes: SQLITE_BUSY if a statement were left.
}

TEST_F(StatementCacheTest, AKeptStatementFollowsATableThatAnotherConnectionMadeAnew) {
  EXPECT_EQ(ValueOf(2), "two");
  sqlite3* other = Open();
  ASSERT_EQ(Run(other, "DROP TABLE t; CREATE TABLE t (v TEXT, k INTEGER PRIMARY KEY);"
                       "INSERT INTO t (k, v) VALUES (2, 'deux');"),
            SQLITE_OK);
  EXPECT_EQ(sqlite3_close(other), SQLITE_OK);
  EXPECT_EQ(ValueOf(2), "deux");
  EXPECT_EQ(ValueOf(3), "<none>");
  EXPECT_EQ(cache_.size(), 1u);
}

TEST_F(StatementCacheTest, AFailedPrepareGivesItsCodeAndKeepsNothing) {
  struct Case {
    const char* sql;
    int rc;
    bool has_statement;
  };
  const Case cases[] = {
      {"SELECT nothing FROM nowhere;", SQLITE_ERROR, false},
      {"SELEKT 1;", SQLITE_ERROR, false},
      {"  -- a comment only", SQLITE_OK, false},
      {"SELECT 7; SELECT 8;", SQLITE_OK, true},  // the first statement
  };
  for (const Case& c : cases) {
    Statement s;
    EXPECT_EQ(cache_.Prepare(c.sql, &s), c.rc) << c.sql;
    EXPECT_EQ(static_cast<bool>(s), c.has_statement) << c.sql;
    if (s) {
      ASSERT_EQ(sqlite3_step(s.get()), SQLITE_ROW);
      EXPECT_EQ(sqlite3_column_int(s.get(), 0), 7);
    }
  }
  EXPECT_EQ(cache_.size(), 1u);
}

}  // namespace
