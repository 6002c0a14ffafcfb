// The step sequence and the frame of its steps on system databases the
// sqlite3 program makes: which steps run for which stored release, what a
// failing step leaves, and the walk over the tasks' event databases.
#include "gui-data/client-updater-sequence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui-data/client-updater-releases.h"
#include "gui-data/client-updater-step.h"
#include "gui-data/client-updater-util.h"
#include "gui-data/testing/sqlite-fixtures.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using client_updater::ReleaseStepPaths;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using upgrade_testing::First;
using upgrade_testing::KillWriterInTransaction;
using upgrade_testing::MakeSystemDb;
using upgrade_testing::Sqlite;
using upgrade_testing::Stamps;

// A step built as a release step is: release N adds the table "step_N"
// and records N+1 as text. `extra` runs as the last part of its own work.
class TableStep : public ClientSingleUpdater {
 public:
  TableStep(int release, const std::string& data, std::function<bool()> extra = nullptr)
      : release_(release), paths_(ustring(data)), extra_(std::move(extra)) {}
  int CheckVersion() override { return client_updater::CheckReleaseVersion(paths_.system_db, release_); }
  bool Update() override {
    const std::string script = "BEGIN TRANSACTION; CREATE TABLE step_" + std::to_string(release_) +
                               "(a); INSERT INTO step_" + std::to_string(release_) + " VALUES(1); COMMIT;";
    const std::string release_statement = "insert or replace into system_table values ('release_version', '" +
                                          std::to_string(release_ + 1) + "');";
    return client_updater::RunReleaseStep(
        paths_, "table-step", nullptr, nullptr,
        [&] {
          return client_updater::ExecOnWorkCopy(paths_.work_copy, script.c_str(), "table-step") &&
                 (!extra_ || extra_());
        },
        release_statement.c_str());
  }

 private:
  const int release_;
  const ReleaseStepPaths paths_;
  const std::function<bool()> extra_;
};

// A data folder with "db/sys.sqlite" at `release` (SQL; empty: no row).
struct DataFolder {
  TempDir dir{"data"};
  std::string data = dir.path("data");
  std::string db = data + "/db/sys.sqlite";
  explicit DataFolder(const std::string& release) { MakeSystemDb(db, release); }
  std::string Release() const { return First(db, "SELECT value FROM system_table WHERE key = 'release_version';"); }
  std::string Tables() const {
    return First(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE name LIKE 'step_%'"
                     " ORDER BY name);");
  }
};

// Steps 19, 20 and 21 over one data folder.
std::unique_ptr<ClientUpdaterSequence> ThreeSteps(const std::string& data) {
  auto sequence = std::make_unique<ClientUpdaterSequence>();
  for (int release = 19; release <= 21; ++release) sequence->Add(new TableStep(release, data));
  return sequence;
}

TEST(ClientUpdaterSequenceTest, TheStoredReleaseDecidesWhichStepsRun) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    const char* release;
    bool ok;
    const char* tables_after;
    const char* release_after;
  };
  const Case kCases[] = {
      {"the first step's release runs all of them", "19", true, "step_19,step_20,step_21", "22"},
      {"a later release skips the steps before it", "'20'", true, "step_20,step_21", "22"},
      {"the current release skips every step", "22", true, "", "22"},
      {"a newer client's release is never downgraded", "'23'", true, "", "23"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DataFolder f(c.release);
    EXPECT_EQ(ThreeSteps(f.data)->Run(), c.ok);
    EXPECT_EQ(f.Tables(), c.tables_after);
    EXPECT_EQ(f.Release(), c.release_after);
    EXPECT_FALSE(fs::exists(f.db + ".bak"));
  }
}

TEST(ClientUpdaterSequenceTest, AReleaseBelowTheFirstStepOrAnUnreadableOneStopsWithNothingChanged) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    std::function<void(const std::string& db)> make;
  };
  const Case kCases[] = {
      {"release 13", [](const std::string& db) { MakeSystemDb(db, "13"); }},
      {"no release row", [](const std::string& db) { MakeSystemDb(db, ""); }},
      {"no system_table", [](const std::string& db) { (void)Sqlite(db, "CREATE TABLE connection_table(id);\n"); }},
      {"not a database", [](const std::string& db) { WriteFileBytes(db, std::string(8192, 'x')); }},
      {"zero bytes", [](const std::string& db) { WriteFileBytes(db, ""); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir("data");
    const std::string data = dir.path("data");
    const std::string db = data + "/db/sys.sqlite";
    fs::create_directories(data + "/db");
    c.make(db);
    const std::string bytes = ReadFileBytes(db);
    const auto stamps = Stamps(data);
    EXPECT_FALSE(ThreeSteps(data)->Run());
    EXPECT_EQ(ReadFileBytes(db), bytes);
    EXPECT_EQ(Stamps(data), stamps) << "a file was written";
  }
}

TEST(ClientUpdaterSequenceTest, TheCurrentReleaseWritesNothing) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  DataFolder f("22");
  const auto stamps = Stamps(f.data);
  ClientUpdaterSequence sequence;
  AddReleaseSteps(&sequence, ustring(f.data));
  EXPECT_TRUE(sequence.Run());
  EXPECT_EQ(Stamps(f.data), stamps);
}

TEST(ClientUpdaterSequenceTest, AnEmptySequenceSucceedsAndStepsAreDestroyedInTheirOrder) {
  EXPECT_TRUE(ClientUpdaterSequence().Run());

  struct Recorder : ClientSingleUpdater {
    Recorder(int id, std::vector<int>* gone) : id(id), gone(gone) {}
    ~Recorder() override { gone->push_back(id); }
    bool Update() override { return true; }
    int CheckVersion() override { return kSkipStep; }
    int id;
    std::vector<int>* gone;
  };
  std::vector<int> gone;
  {
    ClientUpdaterSequence sequence;
    for (int id = 1; id <= 3; ++id) sequence.Add(new Recorder(id, &gone));
    EXPECT_TRUE(sequence.Run());
    EXPECT_TRUE(gone.empty());
  }
  EXPECT_EQ(gone, (std::vector<int>{1, 2, 3}));
}

TEST(ClientUpdaterSequenceTest, AStepWhoseScriptFailsPartWayLeavesTheDatabaseAsItWas) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  DataFolder f("20");
  const std::string bytes = ReadFileBytes(f.db);
  ClientUpdaterSequence sequence;
  sequence.Add(new TableStep(20, f.data, [&] {
    // The second half of a transaction that cannot finish.
    return client_updater::ExecOnWorkCopy(
        ustring(f.db + ".bak"), "BEGIN TRANSACTION; CREATE TABLE half(a); INSERT INTO missing VALUES(1); COMMIT;",
        "test");
  }));
  sequence.Add(new TableStep(21, f.data));
  EXPECT_FALSE(sequence.Run());
  EXPECT_EQ(ReadFileBytes(f.db), bytes);
  // Nor did the work copy keep the unfinished part.
  EXPECT_EQ(First(f.db + ".bak", "SELECT count(*) FROM sqlite_master WHERE name = 'half';"), "0");
}

// Sets or clears the immutable flag of `path`: no rename may replace the
// file while it is set. False when the file system or the caller's
// capabilities refuse it.
bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

TEST(ClientUpdaterSequenceTest, AStepFailingAtItsRenameIsRepeatedWholeByTheNextRun) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  DataFolder f("21");
  {
    TempDir probe("immutable");
    WriteFileBytes(probe.path("f"), "x");
    const bool can = SetImmutable(probe.path("f"), true);
    if (can) (void)SetImmutable(probe.path("f"), false);
    LARKSPAN_REQUIRE_PEER(can, "no immutable flag here (it needs root on ext4, xfs or btrfs)");
  }
  // The step's work is done and recorded in the work copy; "sys.sqlite"
  // then cannot be replaced.
  ClientUpdaterSequence first;
  first.Add(new TableStep(21, f.data, [&] { return SetImmutable(f.db, true); }));
  EXPECT_FALSE(first.Run());
  ASSERT_TRUE(SetImmutable(f.db, false));
  EXPECT_EQ(f.Release(), "21");
  EXPECT_EQ(f.Tables(), "");
  ASSERT_TRUE(fs::exists(f.db + ".bak"));
  EXPECT_EQ(First(f.db + ".bak", "SELECT value FROM system_table WHERE key = 'release_version';"), "22");

  ClientUpdaterSequence next;
  next.Add(new TableStep(21, f.data));
  EXPECT_TRUE(next.Run());
  EXPECT_EQ(f.Release(), "22");
  EXPECT_EQ(f.Tables(), "step_21");
  EXPECT_EQ(First(f.db, "PRAGMA integrity_check;"), "ok");
  EXPECT_FALSE(fs::exists(f.db + ".bak"));
}

TEST(ClientUpdaterSequenceTest, ARunAfterOneKilledInItsWorkCopyStartsFromAWholeCopy) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  DataFolder f("21");
  // A run was killed while its script filled the work copy.
  fs::copy_file(f.db, f.db + ".bak");
  KillWriterInTransaction(f.db + ".bak",
                          "CREATE TABLE step_21(a);\n"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
                          " INSERT INTO step_21 SELECT randomblob(300) FROM c;\n"
                          "UPDATE system_table SET value = 'half';");
  ClientUpdaterSequence sequence;
  sequence.Add(new TableStep(21, f.data));
  EXPECT_TRUE(sequence.Run());
  EXPECT_EQ(First(f.db, "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(f.Release(), "22");
  EXPECT_EQ(First(f.db, "SELECT count(*) FROM step_21;"), "1");
  EXPECT_FALSE(fs::exists(f.db + "-journal"));
  EXPECT_FALSE(fs::exists(f.db + ".bak-journal"));
}

TEST(UpdateAllSessionEventDBTest, EachEventDatabaseChangesWholeOrNotAtAll) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("walk");
  const std::string data = dir.path("data");
  const std::string session = data + "/session";
  for (const char* task : {"3", "5", "8"}) {
    const std::string db = session + "/" + task + "/db/event-db.sqlite";
    fs::create_directories(fs::path(db).parent_path());
    (void)Sqlite(db,
                 "CREATE TABLE config_table(key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
                 "INSERT INTO config_table VALUES('sync_id', '0');\n");
  }
  fs::create_directories(session + "/no-db");
  WriteFileBytes(session + "/a-file", "x");
  // Task 5's database is mid-transaction of a writer killed long ago.
  KillWriterInTransaction(session + "/5/db/event-db.sqlite",
                          "CREATE TABLE big(x);\n"
                          "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
                          " INSERT INTO big SELECT randomblob(300) FROM c;\n"
                          "UPDATE config_table SET value = 'half';");

  std::vector<std::string> seen;
  const bool ok = client_updater::UpdateAllSessionEventDB(ustring(data), "test", [&](const ustring& work) {
    seen.push_back(work.str());
    return client_updater::ExecOnWorkCopy(
        work, "BEGIN; INSERT OR REPLACE INTO config_table VALUES('walked', 1); COMMIT;", "test");
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(seen.size(), 3u);
  for (const char* task : {"3", "5", "8"}) {
    SCOPED_TRACE(task);
    const std::string db = session + "/" + task + "/db/event-db.sqlite";
    EXPECT_EQ(First(db, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ(First(db, "SELECT value FROM config_table WHERE key = 'sync_id';"), "0");
    EXPECT_EQ(First(db, "SELECT value FROM config_table WHERE key = 'walked';"), "1");
    EXPECT_FALSE(fs::exists(db + ".bak"));
    EXPECT_FALSE(fs::exists(db + "-journal"));
  }
  EXPECT_EQ(First(session + "/5/db/event-db.sqlite", "SELECT count(*) FROM sqlite_master WHERE name = 'big';"),
            "0");

  // A change that fails leaves its database and stops the walk.
  int calls = 0;
  EXPECT_FALSE(client_updater::UpdateAllSessionEventDB(ustring(data), "test", [&](const ustring&) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
  for (const char* task : {"3", "5", "8"}) {
    EXPECT_FALSE(fs::exists(session + "/" + task + "/db/event-db.sqlite.bak"));
  }
  // No session folder: nothing to do.
  EXPECT_TRUE(client_updater::UpdateAllSessionEventDB(ustring(dir.path("elsewhere")), "test",
                                                      [](const ustring&) { return false; }));
}

TEST(UpdateAllSessionEventDBTest, TheEnginesLogIsCheckpointedFirstAndAKilledRunsLogNeverReachesTheNewCopy) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("walk-wal");
  const std::string data = dir.path("data");
  const std::string db = data + "/session/3/db/event-db.sqlite";
  const std::string work = db + ".bak";
  fs::create_directories(fs::path(db).parent_path());
  (void)Sqlite(db,
               "PRAGMA journal_mode = WAL;\n"
               "CREATE TABLE config_table(key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
               "INSERT INTO config_table VALUES('sync_id', '0');\n");
  // An earlier run was killed while it changed its work copy: the copy
  // and a log of frames of its own lie beside the database.
  fs::copy_file(db, work);
  (void)Sqlite(work, "PRAGMA wal_autocheckpoint = 0;\nINSERT INTO config_table VALUES('stale', 1);\n"
                     "CREATE TABLE stale_table(x);\n.system kill -9 $PPID\n");
  ASSERT_GT(fs::file_size(work + "-wal"), 0u);
  // The engine was killed after it committed a row, before its checkpoint.
  (void)Sqlite(db, "PRAGMA wal_autocheckpoint = 0;\nINSERT INTO config_table VALUES('engine', 7);\n"
                   ".system kill -9 $PPID\n");
  ASSERT_GT(fs::file_size(db + "-wal"), 0u);

  EXPECT_TRUE(client_updater::UpdateAllSessionEventDB(ustring(data), "test", [&](const ustring& copy) {
    return client_updater::ExecOnWorkCopy(copy, "INSERT INTO config_table VALUES('walked', 1);", "test");
  }));
  EXPECT_EQ(First(db, "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(First(db, "SELECT group_concat(key || '=' || value) FROM (SELECT * FROM config_table ORDER BY key);"),
            "engine=7,sync_id=0,walked=1");
  EXPECT_EQ(First(db, "SELECT count(*) FROM sqlite_master WHERE name = 'stale_table';"), "0");
  EXPECT_EQ(First(db, "PRAGMA journal_mode;"), "wal");
  for (const char* suffix : {"-wal", "-shm", "-journal", ".bak", ".bak-wal", ".bak-shm", ".bak-journal"}) {
    EXPECT_FALSE(fs::exists(db + suffix)) << suffix;
  }
}

TEST(ReplaceWithWorkCopyTest, NoCopyIsRenamedOverADatabaseWhoseLogCannotBeCheckpointedWhole) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  TempDir dir("replace-wal");
  const std::string db = dir.path("event-db.sqlite");
  (void)Sqlite(db, "PRAGMA journal_mode = WAL;\nCREATE TABLE t(x);\nINSERT INTO t VALUES(1);\n");
  fs::copy_file(db, db + ".bak");
  // Another program reads in a transaction of its own, so the frames
  // written after its snapshot cannot be checkpointed.
  const std::string ready = dir.path("ready");
  const std::string input = dir.path("reader-input");
  ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
  platform::testing::ChildProcess reader;
  ASSERT_TRUE(reader.Start("sqlite3 " + upgrade_testing::Quote(db) + " < " + upgrade_testing::Quote(input) +
                           " >/dev/null 2>&1"));
  // The reader waits for more input with its transaction open until the
  // pipe closes.
  const int pipe_fd = open(input.c_str(), O_WRONLY);
  ASSERT_GE(pipe_fd, 0);
  const std::string lines = "BEGIN;\nSELECT count(*) FROM t;\n.system touch " + upgrade_testing::Quote(ready) + "\n";
  ASSERT_EQ(write(pipe_fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  for (int i = 0; i < 3000 && !fs::exists(ready); ++i) usleep(10000);
  ASSERT_TRUE(fs::exists(ready));
  (void)Sqlite(db, "PRAGMA wal_autocheckpoint = 0;\nINSERT INTO t VALUES(2);\n.system kill -9 $PPID\n");
  EXPECT_NE(client_updater::ReplaceWithWorkCopy(ustring(db + ".bak"), ustring(db)), 0);
  EXPECT_TRUE(fs::exists(db + ".bak"));
  close(pipe_fd);
  (void)reader.Wait();
  EXPECT_EQ(First(db, "SELECT group_concat(x) FROM t;"), "1,2");
}

}  // namespace
