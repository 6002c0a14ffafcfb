/*
 * Drives the static FileStatusDB interface against a real SQLite file and checks the result from
 * outside, through the sqlite3 program. Setters only queue a change for the writer thread, so a
 * return of 0 says nothing yet about the row; the fixture's query helper flushes before it looks.
 * The module keeps one connection for the whole process, so the tests share that state and depend
 * on the fixture opening and closing it around each of them.
 */
#include "lib/file-status-db/file-status-db.h"
#include <algorithm>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

class FileStatusDBTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    db_path_ = dir_.path("file-status.sqlite");
    ASSERT_EQ(FileStatusDB::initialize(db_path_), 0);
  }
  // Writes the queue, joins the writer thread and closes the file. Without this the process-wide
  // connection would stay on this test's database. A test may already have called destroy; the
  // second call finds an empty queue and no thread.
  void TearDown() override { FileStatusDB::destroy(); }

  // Runs `sql` on the file with the sqlite3 program, once every queued
  // change is in the file, and returns its output.
  std::string Sqlite(const std::string& sql) {
    FileStatusDB::flush();
    // The statement sits between double quotes on the command line, so SQL passed in uses single
    // quotes only.
    return platform::testing::RunAndCapture("sqlite3 '" + db_path_ + "' \"" + sql + "\"");
  }
  // One line per row in the form path|fileType|syncStatus, sorted by path so that expectations do
  // not depend on insertion order.
  std::string Rows() { return Sqlite("select path, fileType, syncStatus from fstatinfo order by path"); }

  static FileStatusInfo Info(const std::string& path, int type, int status) {
    FileStatusInfo info;
    info.path = path;
    info.fileType = type;
    info.syncStatus = status;
    return info;
  }

  larkspan::testing::TempDir dir_{"fstat"};
  std::string db_path_;
};

TEST_F(FileStatusDBTest, InitializeCreatesTableAndIndexOnceInWal) {
  // The table and the named index come from initialize; SQLite itself adds the autoindex for the
  // unique path column and sqlite_sequence for AUTOINCREMENT.
  EXPECT_EQ(Sqlite("select name from sqlite_master order by name"),
            "fstatinfo\nfstatinfo_path_idx\nsqlite_autoindex_fstatinfo_1\nsqlite_sequence\n");
  EXPECT_EQ(Sqlite("PRAGMA journal_mode"), "wal\n");
  ASSERT_EQ(FileStatusDB::setFileSyncStat(Info("/home/u/a", SFT_FILE1, FSTAT_SYNCING)), 0);
  const std::string before = Sqlite(".dump");
  // Reopening runs the same CREATE statements again; IF NOT EXISTS must leave the schema, the row
  // and its id as they were.
  EXPECT_EQ(FileStatusDB::initialize(db_path_), 0);
  EXPECT_EQ(Sqlite(".dump"), before);
}

TEST_F(FileStatusDBTest, SetReplacesTheRowOfAPathWithANewId) {
  ASSERT_EQ(FileStatusDB::setFileSyncStat(Info("/home/u/a", SFT_FILE1, FSTAT_SYNCING)), 0);
  const std::string first_id = Sqlite("select id from fstatinfo");
  ASSERT_EQ(FileStatusDB::setFileSyncStat(Info("/home/u/a", SFT_DIR1, FSTAT_READ_ONLY)), 0);
  EXPECT_EQ(Rows(), "/home/u/a|1|4\n");
  // Replacing deletes the old row and inserts one with a NULL id, and AUTOINCREMENT does not hand
  // out a used id again.
  EXPECT_NE(Sqlite("select id from fstatinfo"), first_id);
}

TEST_F(FileStatusDBTest, RemovesASubtreeWithSlashSeparatorsAndLiteralGlobCharacters) {
  std::vector<FileStatusInfo> rows;
  // Removed paths stand beside near misses: unescaped, the pattern for /d/a*b would also take
  // /d/aXb/c, /d/q? would take /d/qz/r, and /d/[s] would take /d/s/t.
  for (const char* p : {"/d/P", "/d/P/x", "/d/P/x/y", "/d/Pmore", "/d/P\\x", "/d/a*b/c", "/d/aXb/c", "/d/q?/r",
                        "/d/qz/r", "/d/[s]/t", "/d/s/t"}) {
    rows.push_back(Info(p, SFT_FILE1, FSTAT_SYNCING));
  }
  ASSERT_EQ(FileStatusDB::dumpFileSyncStat(rows), 0);
  ASSERT_EQ(FileStatusDB::rmFileSyncStat(Info("/d/P", SFT_DIR1, 0)), 0);
  ASSERT_EQ(FileStatusDB::rmFileSyncStat(Info("/d/a*b", SFT_DIR1, 0)), 0);
  ASSERT_EQ(FileStatusDB::rmFileSyncStat(Info("/d/q?", SFT_DIR1, 0)), 0);
  ASSERT_EQ(FileStatusDB::rmFileSyncStat(Info("/d/[s]", SFT_DIR1, 0)), 0);
  // A backslash is an ordinary name character here, not a separator.
  EXPECT_EQ(Rows(), "/d/P\\x|0|2\n/d/Pmore|0|2\n/d/aXb/c|0|2\n/d/qz/r|0|2\n/d/s/t|0|2\n");
  ASSERT_EQ(FileStatusDB::rmFileStatByPath("/d/Pmore"), 0);
  // No row is named /d/qz itself, so nothing goes and /d/qz/r stays: this removal does not reach
  // below its path.
  ASSERT_EQ(FileStatusDB::rmFileStatByPath("/d/qz"), 0);
  EXPECT_EQ(Rows(), "/d/P\\x|0|2\n/d/aXb/c|0|2\n/d/qz/r|0|2\n/d/s/t|0|2\n");
}

TEST_F(FileStatusDBTest, AFailedBatchLeavesNoRow) {
  ASSERT_EQ(FileStatusDB::setFileSyncStat(Info("/keep", SFT_FILE1, FSTAT_NO_PERM)), 0);
  // The fault enters through the database itself: a trigger refuses the
  // third record of the batch.
  Sqlite("CREATE TRIGGER refuse BEFORE INSERT ON fstatinfo WHEN NEW.path = '/b/3' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // ABORT undoes just the failing insert, so /b/1 and /b/2 disappear only through the savepoint's
  // rollback; /b/4 is not tried after the failure.
  std::vector<FileStatusInfo> batch = {Info("/b/1", 0, 2), Info("/b/2", 0, 2), Info("/b/3", 0, 2),
                                       Info("/b/4", 0, 2)};
  EXPECT_EQ(FileStatusDB::dumpFileSyncStat(batch), 0) << "writers report only whether the file opened";
  EXPECT_EQ(Rows(), "/keep|0|5\n");
  EXPECT_EQ(FileStatusDB::dumpFileSyncStat({}), 0);
  EXPECT_EQ(Rows(), "/keep|0|5\n");
}

TEST_F(FileStatusDBTest, RemoveAllEntryEmptiesTheFileAndUpdateMarksSyncingAsSynced) {
  ASSERT_EQ(FileStatusDB::dumpFileSyncStat({Info("/a", 0, FSTAT_SYNCING), Info("/b", 0, FSTAT_NO_PERM)}), 0);
  // Maintenance waits for the queue first, so it sees the two rows queued just above.
  EXPECT_EQ(FileStatusDB::updateAllSyncingEntry(), 0);
  EXPECT_EQ(Rows(), "/a|0|1\n/b|0|5\n");
  EXPECT_EQ(FileStatusDB::removeAllEntry(), 0);
  EXPECT_EQ(Rows(), "");
  EXPECT_EQ(FileStatusDB::removeAllEntry(), 0) << "an empty table";
}

TEST_F(FileStatusDBTest, OutsideReaderSeesExactRowsChildrenAndSyncingSubtrees) {
  ASSERT_EQ(FileStatusDB::dumpFileSyncStat({Info("/r/dir", SFT_DIR1, FSTAT_SYNCED),
                                            Info("/r/dir/a_1%", SFT_FILE1, FSTAT_READ_ONLY),
                                            Info("/r/dir/b", SFT_DIR1, FSTAT_SYNCED),
                                            Info("/r/dir/b/deep", SFT_FILE1, FSTAT_SYNCING),
                                            Info("/r/dirx", SFT_FILE1, FSTAT_SYNCING)}),
            0);
  // The 9s and the stale path would show up if the lookup left any field unwritten.
  FileStatusInfo got = Info("stale", 9, 9);
  EXPECT_EQ(FileStatusDB::getFileSyncStat("/r/dir/a_1%", &got), 1);
  EXPECT_EQ(std::string(got.path.c_str_utf8()), "/r/dir/a_1%");
  EXPECT_EQ(got.fileType, SFT_FILE1);
  EXPECT_EQ(got.syncStatus, FSTAT_READ_ONLY);

  struct Case {
    const char* name;
    const char* path;
    int want;
  };
  const Case kLookups[] = {
      {"wildcards are literal", "/r/dir/aX1Y", 0},
      {"case matters", "/R/DIR", 0},
      {"no prefix match", "/r/di", 0},
      {"empty path is an error", "", -1},
  };
  for (const Case& c : kLookups) {
    SCOPED_TRACE(c.name);
    got = Info("stale", 9, 9);
    EXPECT_EQ(FileStatusDB::getFileSyncStat(c.path, &got), c.want);
    // Only a miss is checked for clearing: an empty path returns -1 before the record is touched.
    if (c.want == 0) EXPECT_TRUE(got.path.empty());
  }
  EXPECT_EQ(FileStatusDB::getFileSyncStat("/r/dir", nullptr), -1);

  int count = -1;
  FileStatusInfo* children = FileStatusDB::getFileSyncStats("/r/dir", 0, 10, &count);
  ASSERT_EQ(count, 2);
  std::vector<std::string> names = {children[0].path.c_str_utf8(), children[1].path.c_str_utf8()};
  delete[] children;
  // The query has no ORDER BY, so the rows may come in either order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"/r/dir/a_1%", "/r/dir/b"}));
  children = FileStatusDB::getFileSyncStats("/r/dir", 1, 10, &count);
  EXPECT_EQ(count, 1);
  delete[] children;
  EXPECT_EQ(FileStatusDB::getFileSyncStats("/r/none", 0, 10, &count), nullptr);
  EXPECT_EQ(count, 0);
  // A value no call here would set, to show that the empty path returns before count is reset.
  count = 7;
  EXPECT_EQ(FileStatusDB::getFileSyncStats("", 0, 10, &count), nullptr);
  EXPECT_EQ(count, 7);

  EXPECT_TRUE(FileStatusDB::isAnyFileSyncing());
  EXPECT_TRUE(FileStatusDB::isAnySubFileDirSyncing("/r/dir"));
  EXPECT_TRUE(FileStatusDB::isAnySubFileDirSyncing("/r/dir/b"));
  EXPECT_FALSE(FileStatusDB::isAnySubFileDirSyncing("/r/di")) << "/r/dirx is not below /r/di";
  EXPECT_FALSE(FileStatusDB::isAnySubFileDirSyncing("/r/dir/b/deep")) << "only rows below count";
  EXPECT_FALSE(FileStatusDB::isAnySubFileDirSyncing(""));
  ASSERT_EQ(FileStatusDB::updateAllSyncingEntry(), 0);
  EXPECT_FALSE(FileStatusDB::isAnyFileSyncing());
}

TEST_F(FileStatusDBTest, AfterDestroyWritersReachNoFile) {
  ASSERT_EQ(FileStatusDB::setFileSyncStat(Info("/a", 0, 2)), 0);
  // Destroy writes the queued /a before closing; /b then finds no path, so it is discarded with a
  // result of 0.
  FileStatusDB::destroy();
  EXPECT_EQ(FileStatusDB::setFileSyncStat(Info("/b", 0, 2)), 0);
  EXPECT_EQ(FileStatusDB::rmFileSyncStat(Info("/a", 0, 2)), 0);
  EXPECT_EQ(Rows(), "/a|0|2\n");
  EXPECT_EQ(FileStatusDB::initialize(""), -1);
}

TEST_F(FileStatusDBTest, AFileThatCannotBeOpenedIsReported) {
  const std::string missing_dir = dir_.path("no/such/dir/f.sqlite");
  EXPECT_EQ(FileStatusDB::initialize(missing_dir), -1);
  // The failed path is still remembered, so writers return the opening error here, unlike the 0
  // they give after destroy.
  EXPECT_NE(FileStatusDB::setFileSyncStat(Info("/a", 0, 2)), 0);
  EXPECT_EQ(FileStatusDB::removeAllEntry(), -1);
  FileStatusInfo got;
  EXPECT_EQ(FileStatusDB::getFileSyncStat("/a", &got), -1);
}

}  // namespace
