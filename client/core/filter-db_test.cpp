/*
 * Runs the filter database against a real file in a temporary folder and checks it from outside
 * with the sqlite3 program, so what is compared is what reached the disk and not what the open
 * connection believes. The database object is one per process and outlives each test, so the
 * fixture closes it after every test while the file and folder belong to a single test. Tests call
 * initialize themselves, which lets some of them create the file first with the window program's
 * script. Stored rows are compared as plain text lines, in a fixed order.
 */
#include "client/core/filter-db.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

// What the window program runs when it opens filter.sqlite first: the same
// tables, keys and indexes, its own version 2, and the default white-list
// row of task 7.
constexpr const char* kWindowProgramScript =
    "PRAGMA journal_mode = WAL;"
    "BEGIN;"
    "CREATE TABLE IF NOT EXISTS config_table ( key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL );"
    "CREATE TABLE IF NOT EXISTS white_list_table ( sess_id INTEGER NOT NULL, sync_id INTEGER NOT NULL, "
    "filter_type INTEGER NOT NULL, filter_desc TEXT NOT NULL, "
    "primary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE );"
    "CREATE TABLE IF NOT EXISTS filter_table ( sess_id INTEGER NOT NULL, sync_id INTEGER NOT NULL, "
    "filter_type INTEGER NOT NULL, filter_desc TEXT NOT NULL, "
    "primary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE );"
    "CREATE TABLE IF NOT EXISTS filter_range_table ( sess_id INTEGER NOT NULL, sync_id INTEGER NOT NULL, "
    "filter_type INTEGER NOT NULL, filter_desc TEXT NOT NULL, "
    "primary key (sess_id, filter_type, filter_desc) ON CONFLICT IGNORE );"
    "CREATE INDEX IF NOT EXISTS white_list_table_sess_id_idx on white_list_table(sess_id);"
    "CREATE INDEX IF NOT EXISTS white_list_table_type_idx on white_list_table(filter_type);"
    "CREATE INDEX IF NOT EXISTS white_list_table_desc_idx on white_list_table(filter_desc);"
    "CREATE INDEX IF NOT EXISTS filter_table_sess_id_idx on filter_table(sess_id);"
    "CREATE INDEX IF NOT EXISTS filter_table_type_idx on filter_table(filter_type);"
    "CREATE INDEX IF NOT EXISTS filter_table_desc_idx on filter_table(filter_desc);"
    "CREATE INDEX IF NOT EXISTS filter_range_table_sess_id_idx on filter_range_table(sess_id);"
    "CREATE INDEX IF NOT EXISTS filter_range_table_type_idx on filter_range_table(filter_type);"
    "CREATE INDEX IF NOT EXISTS filter_range_table_desc_idx on filter_range_table(filter_desc);"
    "INSERT OR IGNORE INTO config_table VALUES ('version', 2);"
    "INSERT INTO white_list_table VALUES (7, 0, -12, '*');"
    "COMMIT;";

FilterInfo Entry(const char* text) {
  FilterInfo entry;
  entry.filter_desc = text;
  return entry;
}

class FilterDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    db_path_ = dir_.path("filter.sqlite");
  }
  // An open database makes the next initialize a no-op that returns 0, so without this call the
  // next test would go on working in this test's file.
  void TearDown() override { FilterDB::getInstance().destroy(); }

  // The statement travels inside double quotes on a command line, so `sql` may use single quotes
  // for its texts but must not contain a double quote. Output comes back as the shell prints it:
  // columns joined by '|' and a newline after each row.
  std::string Sqlite(const std::string& sql) {
    return platform::testing::RunAndCapture("sqlite3 '" + db_path_ + "' \"" + sql + "\"");
  }
  // Lists both tables of one task, tagged 'f' for filter_table and 'w' for white_list_table.
  // Sorting by tag, then numeric type, then text makes the result independent of insertion order;
  // -15 comes before -14, so the size row leads.
  std::string TaskRows(int sess_id) {
    const std::string id = std::to_string(sess_id);
    return Sqlite("select 'f', filter_type, filter_desc from filter_table where sess_id = " + id +
                  " union all select 'w', filter_type, filter_desc from white_list_table where sess_id = " + id +
                  " order by 1, 2, 3");
  }
  // Holds at least one entry for each list and a size, which makes 8 rows in filter_table (two of
  // them paths) and 2 in white_list_table. A new kind of rule should get an entry here, or the
  // round trip below won't cover it.
  static SelectiveSyncInfo SampleRecord() {
    SelectiveSyncInfo info;
    info.black_path = {Entry("/a/b"), Entry("/c")};
    info.black_name = {Entry("Thumbs.db")};
    info.black_suffix = {Entry(".tmp")};
    info.black_prefix = {Entry("~$")};
    info.black_common_prefix = {Entry("node_modules")};
    info.black_glob = {Entry("*.bak")};
    info.white_ext = {Entry("tmp"), Entry("jpg")};
    info.black_size = Entry("1048576");
    return info;
  }

  larkspan::testing::TempDir dir_{"filterdb"};
  std::string db_path_;
  FilterDB& db_ = FilterDB::getInstance();
};

TEST_F(FilterDBTest, AFileTheWindowProgramCreatedStaysUnchanged) {
  Sqlite(kWindowProgramScript);
  const std::string before = Sqlite(".dump");
  // The script inserts the number 2, but the VARCHAR column has text affinity, so the dump shows
  // it as '2' in quotes. The check also proves that the script ran before its result is used as
  // the reference.
  ASSERT_NE(before.find("'version','2'"), std::string::npos) << before;
  ASSERT_EQ(db_.initialize(db_path_), 0);
  db_.destroy();
  EXPECT_EQ(Sqlite(".dump"), before);
  // The journal mode is kept in the file header and does not appear in a dump, so it needs its own
  // check.
  EXPECT_EQ(Sqlite("PRAGMA journal_mode"), "wal\n");
}

TEST_F(FilterDBTest, ANewFileGetsVersion15AndASecondInitializeIsANoOp) {
  ASSERT_EQ(db_.initialize(db_path_), 0);
  EXPECT_EQ(Sqlite("select value from config_table where key = 'version'"), "15\n");
  EXPECT_EQ(Sqlite("select count(*) from sqlite_master where type = 'index' and name like '%_idx'"), "9\n");
  // The path differs from the open one on purpose: the call still reports success, because being
  // open is tested before the path matters.
  EXPECT_EQ(db_.initialize(dir_.path("other.sqlite")), 0);
  EXPECT_EQ(Sqlite("PRAGMA journal_mode"), "wal\n");
}

TEST_F(FilterDBTest, RecordsRoundTripThroughTwoTables) {
  ASSERT_EQ(db_.initialize(db_path_), 0);
  const SelectiveSyncInfo info = SampleRecord();
  ASSERT_EQ(db_.setSelectiveSyncInfo(3, info), 0);
  EXPECT_EQ(TaskRows(3),
            "f|-15|1048576\nf|-14|Thumbs.db\nf|-13|/a/b\nf|-13|/c\nf|-4|node_modules\nf|-3|*.bak\nf|-2|.tmp\n"
            "f|-1|~$\nw|-12|jpg\nw|-12|tmp\n");
  SelectiveSyncInfo back;
  ASSERT_EQ(db_.getSelectiveSyncInfo(3, &back), 0);
  EXPECT_TRUE(back == info);

  // Same text twice under one type keeps one row; the window program's
  // extension row read from filter_table becomes a suffix.
  ASSERT_EQ(db_.setSelectiveSyncInfo(3, info), 0);
  EXPECT_EQ(Sqlite("select count(*) from filter_table where sess_id = 3"), "8\n");
  // Type -12 belongs to the white list, yet in filter_table it is read as a refused extension and
  // gains a dot: 'log' becomes ".log". Type -99 is none of the known types; its row must neither
  // fail the read nor end up among the suffixes.
  Sqlite("insert into filter_table values (4, 0, -12, 'log'); insert into filter_table values (4, 0, -99, 'x');");
  SelectiveSyncInfo other;
  ASSERT_EQ(db_.getSelectiveSyncInfo(4, &other), 0);
  ASSERT_EQ(other.black_suffix.size(), 1u);
  EXPECT_STREQ(other.black_suffix.begin()->filter_desc.c_str_utf8(), ".log");

  ASSERT_EQ(db_.removeSelectiveSyncInfo(3), 0);
  SelectiveSyncInfo gone;
  // A task without rows is not an error: the read returns 0 and adds nothing to the record.
  ASSERT_EQ(db_.getSelectiveSyncInfo(3, &gone), 0);
  EXPECT_TRUE(gone == SelectiveSyncInfo());
  EXPECT_TRUE(gone.black_size.filter_desc.empty());
}

TEST_F(FilterDBTest, AnEmptySizeIsStoredAsAnEmptyRow) {
  ASSERT_EQ(db_.initialize(db_path_), 0);
  ASSERT_EQ(db_.setSelectiveSyncInfo(5, SelectiveSyncInfo()), 0);
  // The size row is written even when its text is empty, so a stored record without any rules
  // still has one row.
  EXPECT_EQ(TaskRows(5), "f|-15|\n");
}

TEST_F(FilterDBTest, AFailureInTheMiddleOfAReplacementKeepsTheOldRecord) {
  Sqlite(kWindowProgramScript);
  ASSERT_EQ(db_.initialize(db_path_), 0);
  ASSERT_EQ(db_.setSelectiveSyncInfo(7, SampleRecord()), 0);
  // Taken after the sample was written on top of the script's default row, so it also holds the
  // '*' extension of task 7. A replacement that deletes rows and then fails has to bring that row
  // back too.
  const std::string old_rows = TaskRows(7);
  // The fault enters through the database: a trigger refuses one entry in
  // the middle of the new record (after the deletions and several inserts).
  Sqlite("CREATE TRIGGER refuse BEFORE INSERT ON filter_table WHEN NEW.filter_desc = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  SelectiveSyncInfo next;
  next.black_path = {Entry("/new")};
  next.black_name = {Entry("new-name")};
  next.black_glob = {Entry("boom")};
  next.white_ext = {Entry("png")};
  next.black_size = Entry("0");
  EXPECT_EQ(db_.replaceSelectiveSyncInfo(7, next), -1);
  EXPECT_EQ(TaskRows(7), old_rows);
  // Task 8 has no earlier record, so this covers the plain write: entries accepted before 'boom'
  // have to vanish with the rollback.
  EXPECT_EQ(db_.setSelectiveSyncInfo(8, next), -1);
  EXPECT_EQ(TaskRows(8), "") << "a failed write leaves nothing half-written";

  Sqlite("DROP TRIGGER refuse;");
  next.black_glob = {Entry("*.new")};
  ASSERT_EQ(db_.replaceSelectiveSyncInfo(7, next), 0);
  // None of the old rows is left, not even the default '*' extension: a replacement removes what
  // the window program stored for the task as well.
  EXPECT_EQ(TaskRows(7), "f|-15|0\nf|-14|new-name\nf|-13|/new\nf|-3|*.new\nw|-12|png\n");
}

TEST_F(FilterDBTest, TextsWithQuotesAreStoredLiterally) {
  ASSERT_EQ(db_.initialize(db_path_), 0);
  SelectiveSyncInfo info;
  info.black_name = {Entry("it's'); DROP TABLE filter_table; --")};
  ASSERT_EQ(db_.setSelectiveSyncInfo(9, info), 0);
  SelectiveSyncInfo back;
  ASSERT_EQ(db_.getSelectiveSyncInfo(9, &back), 0);
  EXPECT_TRUE(back == info);
  EXPECT_EQ(db_.setConfigItem("k'ey", "v"), 0);
  // The doubled quote is SQL's way to write the key k'ey; finding the row shows that setConfigItem
  // stored the quote as part of the text.
  EXPECT_EQ(Sqlite("select value from config_table where key = 'k''ey'"), "v\n");
}

TEST_F(FilterDBTest, AFileThatCannotBeOpenedFailsInitialize) {
  // SQLite creates a missing file but not missing folders, so opening fails here. The calls after
  // it show that a closed database answers with the error code.
  EXPECT_EQ(db_.initialize(dir_.path("no/such/dir/filter.sqlite")), -1);
  SelectiveSyncInfo info;
  EXPECT_EQ(db_.getSelectiveSyncInfo(1, &info), -1);
  EXPECT_EQ(db_.setSelectiveSyncInfo(1, info), -1);
}

}  // namespace
