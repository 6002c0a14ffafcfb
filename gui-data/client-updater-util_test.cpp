// The upgrade's shared pieces against databases made by the sqlite3
// program: the stored release, whole copies and replacements beside hot
// journals that killed writers left, and the removal of removed tasks'
// folders with links among them.
#include "gui-data/client-updater-util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "gui-data/testing/sqlite-fixtures.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using upgrade_testing::First;
using upgrade_testing::KillWriterInTransaction;
using upgrade_testing::MakeSystemDb;
using upgrade_testing::Sqlite;

// A database of 2000 rows 'done' in table t.
void MakeDoneTable(const std::string& db) {
  int status = -1;
  const std::string out = Sqlite(db,
                                 "CREATE TABLE t(x);\n"
                                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000)"
                                 " INSERT INTO t SELECT 'done' FROM c;\n",
                                 &status);
  ASSERT_EQ(status, 0) << out;
}

// Leaves `db` with a hot journal: every row rewritten to 'unfinished' and
// 2000 more added, spilled into the file, never committed.
void LeaveUnfinishedWriter(const std::string& db) {
  KillWriterInTransaction(db,
                          "UPDATE t SET x = 'unfinished';\n"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 2000)"
                          " INSERT INTO t SELECT 'unfinished' FROM c;");
}

// The database is sound and holds exactly the committed rows.
void ExpectOnlyCommittedRows(const std::string& db) {
  EXPECT_EQ(First(db, "PRAGMA integrity_check;"), "ok") << db;
  EXPECT_EQ(First(db, "SELECT count(*) FROM t WHERE x = 'done';"), "2000") << db;
  EXPECT_EQ(First(db, "SELECT count(*) FROM t WHERE x <> 'done';"), "0") << db;
}

TEST(GetSystemDBVersionTest, ReadsTheStoredReleaseOrMinusOne) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    const char* sql;  // null: the current schema with the release below
    const char* release;
    int want;
  };
  const Case kCases[] = {
      {"integer row", nullptr, "22", 22},
      {"text row as a later release writes it", nullptr, "'15'", 15},
      {"a newer client's release", nullptr, "'23'", 23},
      {"no release row", nullptr, "", -1},
      {"no system_table", "CREATE TABLE other(a);", "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir("version");
    const std::string db = dir.path("sys.sqlite");
    if (c.sql != nullptr) {
      (void)Sqlite(db, c.sql);
    } else {
      MakeSystemDb(db, c.release);
    }
    EXPECT_EQ(GetSystemDBVersion(ustring(db)), c.want);
  }
}

TEST(GetSystemDBVersionTest, AnUnreadableOrMissingFileIsMinusOneAndStaysAsItWas) {
  struct Case {
    const char* name;
    bool exists;
    std::string bytes;
  };
  const Case kCases[] = {
      {"missing file", false, ""},
      {"zero bytes", true, ""},
      {"not a database", true, std::string(4096, 'x')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir("version");
    const std::string db = dir.path("sys.sqlite");
    if (c.exists) WriteFileBytes(db, c.bytes);
    EXPECT_EQ(GetSystemDBVersion(ustring(db)), -1);
    // A missing file is not made on the spot: every later start would
    // then find an empty database.
    EXPECT_EQ(fs::exists(db), c.exists);
    if (c.exists) EXPECT_EQ(ReadFileBytes(db), c.bytes);
    EXPECT_FALSE(fs::exists(db + "-journal"));
  }
}

TEST(WholeDatabaseTest, ACopyOfADatabaseWithAHotJournalHoldsOnlyCommittedRows) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("whole");
  const std::string db = dir.path("event-db.sqlite");
  MakeDoneTable(db);
  LeaveUnfinishedWriter(db);
  // The fault the rule guards against: the bytes alone are not the
  // database.
  fs::copy_file(db, dir.path("raw-copy.sqlite"));
  EXPECT_TRUE(First(dir.path("raw-copy.sqlite"), "PRAGMA integrity_check;") != "ok" ||
              First(dir.path("raw-copy.sqlite"), "SELECT count(*) FROM t WHERE x <> 'done';") != "0");

  const std::string copy = dir.path("event-db.sqlite.bak");
  ASSERT_EQ(client_updater::CopyDatabaseWhole(ustring(db), ustring(copy)), 0);
  ExpectOnlyCommittedRows(copy);
  ExpectOnlyCommittedRows(db);
  EXPECT_FALSE(fs::exists(db + "-journal"));
  EXPECT_FALSE(fs::exists(copy + "-journal"));
}

TEST(WholeDatabaseTest, AFreshCopyIsNotJoinedByTheJournalAKilledRunLeftBesideTheOldOne) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("whole");
  const std::string db = dir.path("sys.sqlite");
  const std::string work = dir.path("sys.sqlite.bak");
  MakeDoneTable(db);
  // An earlier run was killed while it changed its work copy.
  fs::copy_file(db, work);
  LeaveUnfinishedWriter(work);

  ASSERT_EQ(client_updater::CopyDatabaseWhole(ustring(db), ustring(work)), 0);
  EXPECT_FALSE(fs::exists(work + "-journal"));
  ExpectOnlyCommittedRows(work);
}

TEST(WholeDatabaseTest, AWorkCopyReplacesADatabaseOnlyAfterItsJournalIsSettled) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("whole");
  const std::string db = dir.path("sys.sqlite");
  const std::string work = dir.path("sys.sqlite.bak");
  MakeDoneTable(db);
  ASSERT_EQ(client_updater::CopyDatabaseWhole(ustring(db), ustring(work)), 0);
  (void)Sqlite(work, "INSERT INTO t VALUES('new');\n");
  // A writer killed on the database after the copy was made: its journal
  // would be played into the work copy once it has the database's name.
  LeaveUnfinishedWriter(db);

  ASSERT_EQ(client_updater::ReplaceWithWorkCopy(ustring(work), ustring(db)), 0);
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(db + "-journal"));
  EXPECT_EQ(First(db, "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(First(db, "SELECT count(*) FROM t WHERE x = 'new';"), "1");
  EXPECT_EQ(First(db, "SELECT count(*) FROM t WHERE x = 'done';"), "2000");
  EXPECT_EQ(First(db, "SELECT count(*) FROM t;"), "2001");
}

TEST(WholeDatabaseTest, AJournalWithoutItsDatabaseGoesBeforeTheMoveAndAMissingSourceIsRefused) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("whole");
  const std::string db = dir.path("sys.sqlite");
  const std::string work = dir.path("sys.sqlite.bak");
  MakeDoneTable(work);
  WriteFileBytes(db + "-journal", std::string(512, '\x7f'));
  ASSERT_EQ(client_updater::ReplaceWithWorkCopy(ustring(work), ustring(db)), 0);
  EXPECT_FALSE(fs::exists(db + "-journal"));
  ExpectOnlyCommittedRows(db);

  // Nothing to copy: nothing appears under either name.
  EXPECT_NE(client_updater::CopyDatabaseWhole(ustring(dir.path("gone.sqlite")), ustring(work)), 0);
  EXPECT_FALSE(fs::exists(dir.path("gone.sqlite")));
  EXPECT_FALSE(fs::exists(work));
}

TEST(WholeDatabaseTest, AColdJournalOfAWriterKilledBeforeItsFirstSyncIsRemovedAndTheDataKept) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("whole");
  const std::string db = dir.path("sys.sqlite");
  MakeDoneTable(db);
  // A small transaction never reaches the database file: its journal's
  // header is still zero, and SQLite leaves it where it is.
  (void)Sqlite(db, "BEGIN;\nUPDATE t SET x = 'unfinished' WHERE rowid = 1;\n.system kill -9 $PPID\n");
  ASSERT_TRUE(fs::exists(db + "-journal"));
  EXPECT_EQ(client_updater::SettleDatabase(ustring(db)), 0);
  EXPECT_FALSE(fs::exists(db + "-journal"));
  ExpectOnlyCommittedRows(db);
}

// A session folder as a removed task leaves it: task folders 3 and 7, a
// stray "tmp" folder and file, and a link "9" to a folder outside.
struct SessionFixture {
  TempDir dir{"session"};
  std::string session = dir.path("session");
  std::string outside = dir.path("outside");
  SessionFixture() {
    for (const char* task : {"3", "7", "tmp"}) {
      fs::create_directories(session + "/" + task + "/db");
      WriteFileBytes(session + "/" + task + "/db/event-db.sqlite", "x");
    }
    WriteFileBytes(session + "/notes.txt", "n");
    fs::create_directories(outside);
    WriteFileBytes(outside + "/keep.txt", "kept");
    fs::create_directory_symlink(outside, session + "/9");
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(session)) names.insert(entry.path().filename().string());
    return names;
  }
};

TEST(RemoveTrashedSessionFoldersTest, OnlyTheKeptTasksStayAndALinkGoesAsALink) {
  SessionFixture f;
  EXPECT_TRUE(RemoveTrashedSessionFolders(ustring(f.session), {ustring("3")}));
  EXPECT_EQ(f.Names(), (std::set<std::string>{"3"}));
  EXPECT_EQ(ReadFileBytes(f.session + "/3/db/event-db.sqlite"), "x");
  EXPECT_EQ(ReadFileBytes(f.outside + "/keep.txt"), "kept");

  // Nothing to clean is no failure.
  EXPECT_TRUE(RemoveTrashedSessionFolders(ustring(f.dir.path("no-such-folder")), {}));
}

TEST(RemoveTrashedSessionFoldersTest, AnEntryThatCannotBeRemovedStopsTheCleanUpWithFalse) {
  LARKSPAN_RUN_WITHOUT_FILE_ACCESS_OVERRIDE();
  SessionFixture f;
  // Task 7's folder cannot lose its "db" folder's entries.
  ASSERT_EQ(chmod((f.session + "/7/db").c_str(), 0500), 0);
  EXPECT_FALSE(RemoveTrashedSessionFolders(ustring(f.session), {ustring("3")}));
  EXPECT_TRUE(fs::exists(f.session + "/3"));
  EXPECT_TRUE(fs::exists(f.session + "/7/db/event-db.sqlite"));
  ASSERT_EQ(chmod((f.session + "/7/db").c_str(), 0700), 0);
}

TEST(RemoveUpgradeItemTest, RemovesEachKindAndNeverFollowsALink) {
  TempDir dir("item");
  const std::string outside = dir.path("outside");
  fs::create_directories(outside + "/inner");
  WriteFileBytes(outside + "/inner/f", "kept");
  fs::create_directories(dir.path("tree/a/b"));
  WriteFileBytes(dir.path("tree/a/b/f"), "x");
  fs::create_directory_symlink(outside, dir.path("tree/link-inside"));
  WriteFileBytes(dir.path("file"), "x");
  fs::create_directory_symlink(outside, dir.path("link"));
  fs::create_symlink(dir.path("nowhere"), dir.path("dangling"));
  for (const char* name : {"tree", "file", "link", "dangling", "missing"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RemoveUpgradeItem(ustring(dir.path(name))), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path(name))));
  }
  EXPECT_EQ(ReadFileBytes(outside + "/inner/f"), "kept");
}

}  // namespace
