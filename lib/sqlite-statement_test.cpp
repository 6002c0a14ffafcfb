/*
 * Writes rows to a temporary SQLite database and reads them back, to check binding, preparing,
 * running and reading by column name. The fixture opens the file, creates the item table and
 * attaches a statement cache; its Insert turns an Item into bound values through the record
 * layout, and its Select turns rows back into Items. The SqliteConnectionTest cases open
 * connections of their own, for a failed open, a failed script and a statement that outlives its
 * connection.
 */
#include "lib/sqlite-statement.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lib/sqlite-connection.h"
#include "lib/sqlite-record.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::TempDir;

enum class Kind { kUnknown = -1, kFile = 0, kFolder = 1 };
// Codes other than 0 and 1 become kUnknown, so -1 written for kUnknown comes back as kUnknown.
Kind KindOf(int code) { return code == 0 ? Kind::kFile : code == 1 ? Kind::kFolder : Kind::kUnknown; }

// A record with a field of every type a layout reads and writes.
struct Item {
  int32_t present = 0;
  uint32_t mode = 0;
  uint64_t size = 0;
  int64_t offset = 0;
  bool hidden = false;
  Kind kind = Kind::kUnknown;
  ustring path;
  ustring note;
};

const SqliteRecordLayout<Item>& ItemLayout() {
  // Each column name is tied to a member of Item; kind also names KindOf, which turns the stored
  // integer back into a Kind.
  static const SqliteRecordLayout<Item> layout{
      SqliteColumn<&Item::present>("present"), SqliteColumn<&Item::mode>("mode"),
      SqliteColumn<&Item::size>("size"),       SqliteColumn<&Item::offset>("offset"),
      SqliteColumn<&Item::hidden>("hidden"),   SqliteEnumColumn<&Item::kind, KindOf>("kind"),
      SqliteColumn<&Item::path>("path"),       SqliteColumn<&Item::note>("note"),
  };
  return layout;
}

// Keep this in step with the column list in Insert, whose ?1 to ?8 are filled by position.
constexpr const char* kItemColumns[] = {"present", "mode", "size", "offset", "hidden", "kind", "path", "note"};

class SqliteStatementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(db_.Open(dir_.path("db.sqlite"), 0), SQLITE_OK);
    // id and extra have no field in Item, which lets tests select columns the layout does not
    // know. UNIQUE on path gives ExecCountsTheRowsItChanged its constraint failure.
    ASSERT_EQ(db_.Exec("CREATE TABLE item (id INTEGER PRIMARY KEY, present INTEGER, mode INTEGER, size INTEGER, "
                       "offset INTEGER, hidden INTEGER, kind INTEGER, path TEXT UNIQUE, note TEXT, extra TEXT);"),
              SQLITE_OK);
    // The cache borrows the connection's handle, so it can be attached only once Open has
    // succeeded.
    statements_.Attach(db_.get());
  }
  // Finalizes the kept statements while the connection is still open.
  void TearDown() override { statements_.Detach(); }

  int Insert(const Item& item) {
    return SqliteExec(statements_,
                      "INSERT INTO item (present, mode, size, offset, hidden, kind, path, note) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8);",
                      ItemLayout().Values(item, kItemColumns));
  }
  // `blank` supplies the values of fields the query does not yield. Failures are reported with
  // EXPECT because ASSERT returns no value and cannot be used in a function that returns a vector;
  // the early return keeps an empty handle from being stepped.
  std::vector<Item> Select(const std::string& sql, const Item& blank = Item()) {
    std::vector<Item> rows;
    SqliteStatement statement;
    EXPECT_EQ(SqlitePrepare(statements_, sql, {}, &statement), SQLITE_OK) << sql;
    if (!statement) return rows;
    EXPECT_EQ(ItemLayout().ReadRows(
                  statement.get(), [&](Item&& item) { rows.push_back(std::move(item)); }, blank),
              SQLITE_DONE);
    return rows;
  }

  // Members are destroyed in reverse order, so the cache goes first, then the connection, and the
  // folder holding the file last.
  TempDir dir_{"sqlite-statement"};
  SqliteConnection db_;
  SqliteStatementCache statements_;
};

TEST_F(SqliteStatementTest, EveryFieldTypeComesBackAsItWasWritten) {
  struct Case {
    const char* name;
    Item item;
  };
  // The size 2^64 - 1 is bound as -1 and has to be read back as 2^64 - 1. The last note passes its
  // length of 6 bytes (x, NUL, y, space and two for the accented letter), since a plain literal
  // would end at the NUL after one byte.
  const Case kCases[] = {
      {"zeros and empty texts", Item{}},
      {"largest unsigned values keep their bits",
       Item{1, std::numeric_limits<uint32_t>::max(), std::numeric_limits<uint64_t>::max(),
            std::numeric_limits<int64_t>::min(), true, Kind::kFolder, ustring("/max"), ustring("n")}},
      {"negative 32-bit value", Item{-7, 0x80000000u, 1ull << 40, -1, false, Kind::kFile, ustring("/neg"), ustring()}},
      {"texts with quotes, NUL and non-ASCII bytes",
       Item{1, 0755, 4096, 12, true, Kind::kFile, ustring("/a'b\"c"),
            ustring(std::string("x\0y \xc3\xa9", 6))}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Leaves the table empty, so that the single row expected below is this case's own.
    ASSERT_EQ(SqliteExec(statements_, "DELETE FROM item;", {}), SQLITE_OK);
    ASSERT_EQ(Insert(c.item), SQLITE_OK);
    const std::vector<Item> rows = Select("SELECT * FROM item;");
    ASSERT_EQ(rows.size(), 1u);
    const Item& got = rows[0];
    EXPECT_EQ(got.present, c.item.present);
    EXPECT_EQ(got.mode, c.item.mode);
    EXPECT_EQ(got.size, c.item.size);
    EXPECT_EQ(got.offset, c.item.offset);
    EXPECT_EQ(got.hidden, c.item.hidden);
    EXPECT_EQ(got.kind, c.item.kind);
    EXPECT_EQ(got.path.str(), c.item.path.str());
    EXPECT_EQ(got.note.str(), c.item.note.str());
  }
}

TEST_F(SqliteStatementTest, RowsAreReadByColumnNameNotByPosition) {
  Item item;
  item.present = 1;
  item.size = 99;
  item.mode = 0640;
  item.kind = Kind::kFolder;
  item.path = ustring("/x");
  ASSERT_EQ(Insert(item), SQLITE_OK);

  Item blank;
  blank.note = ustring("kept");
  blank.offset = 5;
  // Another order, an alias that names a field, columns no field has, and
  // fields the query does not select (they keep the blank's values).
  const std::vector<Item> rows =
      Select("SELECT extra, path, id, size AS mode, kind, 'zz' AS other FROM item;", blank);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path.str(), "/x");
  // The row was stored with mode 0640 and size 99; the alias puts the 99 into mode and leaves size
  // at the blank's 0.
  EXPECT_EQ(rows[0].mode, 99u) << "the AS name decides";
  EXPECT_EQ(rows[0].kind, Kind::kFolder);
  EXPECT_EQ(rows[0].size, 0u) << "not selected under its own name";
  EXPECT_EQ(rows[0].note.str(), "kept");
  EXPECT_EQ(rows[0].offset, 5);
}

TEST_F(SqliteStatementTest, AnUnknownKindCodeReadsAsTheConversionSays) {
  ASSERT_EQ(db_.Exec("INSERT INTO item (kind, path) VALUES (7, '/seven'), (NULL, '/null');"), SQLITE_OK);
  const std::vector<Item> rows = Select("SELECT kind, path FROM item ORDER BY path;");
  ASSERT_EQ(rows.size(), 2u);
  // '/null' sorts before '/seven', so row 0 is the one with the NULL kind and row 1 the one with
  // code 7.
  EXPECT_EQ(rows[0].kind, Kind::kFile) << "NULL is 0";
  EXPECT_EQ(rows[1].kind, Kind::kUnknown);
}

TEST_F(SqliteStatementTest, TheRowReaderFindsColumnsByTheirNames) {
  // 5000000000 does not fit in 32 bits, so a read that narrowed the value would show.
  ASSERT_EQ(db_.Exec("INSERT INTO item (id, size, path) VALUES (41, 5000000000, '/r');"), SQLITE_OK);
  SqliteStatement statement;
  ASSERT_EQ(SqlitePrepare(statements_, "SELECT path, size, id AS row_id FROM item WHERE path = ?1;", {"/r"},
                          &statement),
            SQLITE_OK);
  // SqliteRow reads the current row and never steps, so the statement must be on a row first.
  ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
  const SqliteRow row(statement.get());
  EXPECT_EQ(row.Int64("row_id"), 41);
  EXPECT_EQ(row.Int64("size"), 5000000000);
  EXPECT_EQ(row.Text("path").str(), "/r");
  EXPECT_EQ(row.Int64("id"), 0) << "only the AS name is the column's";
  EXPECT_EQ(row.Text("missing").str(), "");
  // Indexes count from 0 in the order of the SELECT: path is 0, size 1, row_id 2.
  EXPECT_EQ(SqliteColumnIndex(statement.get(), "size"), 1);
  EXPECT_EQ(SqliteColumnIndex(statement.get(), "nothing"), -1);
}

TEST_F(SqliteStatementTest, BindingAndPreparingReportSqlitesCodes) {
  struct Case {
    const char* name;
    const char* sql;
    SqliteValues values;
    int want;
  };
  // With {1, 2} for "SELECT ?1;" the first bind succeeds and the second, to index 2, is out of
  // range; the handle holds the statement by then and gives it back at the end of the loop's turn.
  const Case kCases[] = {
      {"every value bound", "SELECT ?1, ?2;", {1, "two"}, SQLITE_OK},
      {"more values than parameters", "SELECT ?1;", {1, 2}, SQLITE_RANGE},
      {"a text without a statement", "  -- nothing\n", {}, SQLITE_MISUSE},
      {"a statement that does not parse", "SELEC 1;", {}, SQLITE_ERROR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SqliteStatement statement;
    EXPECT_EQ(SqlitePrepare(statements_, c.sql, c.values, &statement), c.want);
  }
  // Never attached, so Prepare finds no connection and the text is not even parsed.
  SqliteStatementCache closed;
  EXPECT_EQ(SqliteExec(closed, "SELECT 1;", {}), SQLITE_MISUSE);
}

TEST_F(SqliteStatementTest, ExecCountsTheRowsItChanged) {
  for (const char* path : {"/a", "/b", "/c"}) {
    Item item;
    item.path = ustring(path);
    ASSERT_EQ(Insert(item), SQLITE_OK);
  }
  int changes = -1;
  ASSERT_EQ(SqliteExec(statements_, "UPDATE item SET size = ?1 WHERE path > ?2;", {7, "/a"}, &changes), SQLITE_OK);
  // '/b' and '/c' sort after '/a', so two of the three rows change.
  EXPECT_EQ(changes, 2);
  // '/a' is already there and path is UNIQUE, so the step fails and SqliteExec returns before it
  // writes to *changes.
  EXPECT_EQ(SqliteExec(statements_, "INSERT INTO item (path) VALUES (?1);", {"/a"}, &changes), SQLITE_CONSTRAINT);
  EXPECT_EQ(changes, 2) << "a failed statement leaves the count";
}

TEST(SqliteConnectionTest, AFileThatCannotBeOpenedLeavesTheObjectClosedWithSqlitesText) {
  TempDir dir("sqlite-connection");
  SqliteConnection db;
  std::string message;
  // SQLite creates a missing database file but not the folders above it, so this path cannot be
  // opened.
  EXPECT_EQ(db.Open(dir.path("missing/folder/db.sqlite"), 0, &message), SQLITE_CANTOPEN);
  EXPECT_FALSE(db.is_open());
  EXPECT_EQ(message, "unable to open database file");
  EXPECT_STREQ(db.ErrorMessage(), "closed");
  EXPECT_EQ(db.Exec("SELECT 1;", &message), SQLITE_MISUSE);
}

TEST(SqliteConnectionTest, AFailedScriptReportsTheStatementsText) {
  TempDir dir("sqlite-connection");
  SqliteConnection db;
  ASSERT_EQ(db.Open(dir.path("db.sqlite"), 0), SQLITE_OK);
  std::string message;
  // The CREATE TABLE has run by the time the INSERT fails on its unknown table; the insert into t
  // below depends on that.
  EXPECT_EQ(db.Exec("CREATE TABLE t (a); INSERT INTO nowhere VALUES (1);", &message), SQLITE_ERROR);
  EXPECT_EQ(message, "no such table: nowhere");
  EXPECT_EQ(db.Exec("INSERT INTO t VALUES (1);"), SQLITE_OK) << "the statements before the failure stay";
}

TEST(SqliteConnectionTest, AStatementStillOutKeepsTheClosedConnectionUsableUntilItGoes) {
  TempDir dir("sqlite-connection");
  // Declared outside the block so that it outlives both the connection object and the cache.
  SqliteStatement statement;
  {
    SqliteConnection db;
    ASSERT_EQ(db.Open(dir.path("db.sqlite"), 0), SQLITE_OK);
    ASSERT_EQ(db.Exec("CREATE TABLE t (a); INSERT INTO t VALUES (3);"), SQLITE_OK);
    SqliteStatementCache statements;
    statements.Attach(db.get());
    ASSERT_EQ(SqlitePrepare(statements, "SELECT a FROM t;", {}, &statement), SQLITE_OK);
    // The statement is out, so the cache only marks its entry as an orphan and leaves the
    // finalizing to the handle.
    statements.Detach();
  }
  // Closed with close_v2 while the statement was out: it still runs, and
  // finalizing it ends the connection (the sanitizer pass sees any leak).
  ASSERT_EQ(sqlite3_step(statement.get()), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement.get(), 0), 3);
  // Takes the orphan branch of reset: the statement is finalized and its entry deleted, though the
  // cache object is already gone.
  statement.reset();
}

}  // namespace
