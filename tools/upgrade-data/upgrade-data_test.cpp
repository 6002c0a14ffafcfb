// upgrade-data on per-user folders the sqlite3 program makes, laid out as
// an installation lays them out: the base "LarkspanBackup" and the older
// "Larkspan" in the local application-data folder, the roaming "Larkspan"
// in the configuration folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui-data/testing/release-fixtures.h"
#include "gui-data/testing/sqlite-fixtures.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::TempDir;
using larkspan::testing::WriteFileBytes;
using upgrade_testing::First;
using upgrade_testing::KillWriterInTransaction;
using upgrade_testing::MakeSystemDb;
using upgrade_testing::Quote;
using upgrade_testing::Sqlite;
using upgrade_testing::Stamps;

// Every entry under `root` with its bytes ("<dir>", or a link's target).
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    // The link check comes first because is_regular_file follows links: a link to a file would
    // otherwise be recorded with its target's bytes, and a copy put in its place would go
    // unnoticed.
    if (entry.is_symlink()) {
      contents[path] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[path] = ReadFileBytes(path);
    } else {
      contents[path] = "<dir>";
    }
  }
  return contents;
}

// Gives each test its own temporary tree with an empty home and config and the base root_ under
// local. The tool runs as a separate process, so a test judges it by exit code, output and what is
// left on disk.
class UpgradeDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("sqlite3");
    fs::create_directories(root_);
    fs::create_directories(dir_.path("home"));
    fs::create_directories(dir_.path("config"));
  }

  // Runs the tool on the base; its exit code (-1 when it did not exit),
  // with what it printed in `*out` (standard output and error together).
  int Run(std::string* out = nullptr) {
    // The three variables move the per-user folders into the temporary tree, so the older product
    // folders are local/Larkspan and config/Larkspan there, not those of the person running the
    // tests.
    const std::string command = "env HOME=" + Quote(dir_.path("home")) + " XDG_DATA_HOME=" +
                                Quote(dir_.path("local")) + " XDG_CONFIG_HOME=" + Quote(dir_.path("config")) + " " +
                                Quote(LARKSPAN_UPGRADE_DATA) + " " + Quote(root_) + " 2>&1";
    int status = -1;
    const std::string printed = platform::testing::RunAndCapture(command, &status);
    if (out != nullptr) *out = printed;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string data(const std::string& name) const { return root_ + "/data/" + name; }
  std::string db() const { return data("db/sys.sqlite"); }

  // The current layout at `release`, with task rows for `tasks` and their
  // folders.
  void MakeCurrent(const std::string& release, std::initializer_list<int> tasks = {}) {
    MakeSystemDb(db(), release);
    for (int id : tasks) {
      (void)Sqlite(db(), "INSERT INTO session_table (id, share_name) VALUES (" + std::to_string(id) + ", 'home');\n");
      fs::create_directories(data("session/" + std::to_string(id) + "/db"));
      (void)Sqlite(data("session/" + std::to_string(id) + "/db/event-db.sqlite"), "CREATE TABLE config_table(a);\n");
    }
  }

  // dir_ has to stay above root_: members are initialised in the order of their declaration, and
  // root_ is built from dir_'s path.
  TempDir dir_{"upgrade-data"};
  const std::string root_ = dir_.path("local/LarkspanBackup");
};

// With no data folder and no older product folder there is nothing to do, which counts as success.
// The comparison covers the whole temporary tree, so a new folder or an empty database left in it
// fails the test.
TEST_F(UpgradeDataTest, ANewInstallationSucceedsAndMakesNothing) {
  const auto before = Contents(dir_.path());
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  EXPECT_NE(out.find("result: 0"), std::string::npos) << out;
  EXPECT_EQ(Contents(dir_.path()), before);
}

// The clean-up of the older layout must not depend on the upgrade's outcome: in the last case the
// run exits with 1, and the four old items still have to be gone.
TEST_F(UpgradeDataTest, TheOldLayoutsItemsGoWhetherOrNotAStepRuns) {
  struct Case {
    const char* name;
    const char* release;  // null: no system database
    int want;
  };
  const Case kCases[] = {
      {"without a system database", nullptr, 0},
      {"at the current release", "22", 0},
      // Its task's event database has no sync id to read.
      {"at a release whose step fails", "20", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_ + "/bin");
    WriteFileBytes(root_ + "/bin/old-program", "x");
    // Two files named sys.sqlite are in play: this one, directly under the base, must go, while
    // MakeCurrent makes the current one under data.
    fs::create_directories(root_ + "/db");
    WriteFileBytes(root_ + "/db/sys.sqlite", "old layout");
    fs::create_directories(root_ + "/iconoverlay_v4/x");
    WriteFileBytes(root_ + "/certs.pem", "pem");
    fs::create_directories(root_ + "/Larkspan.app/bin");
    WriteFileBytes(root_ + "/Larkspan.app/bin/larkspan-ui", "program");
    fs::create_directories(root_ + "/log");
    if (c.release != nullptr) MakeCurrent(c.release, {3});
    std::string out;
    EXPECT_EQ(Run(&out), c.want) << out;
    for (const char* gone : {"bin", "db", "iconoverlay_v4", "certs.pem"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/" + gone))) << gone;
    }
    EXPECT_EQ(ReadFileBytes(root_ + "/Larkspan.app/bin/larkspan-ui"), "program");
    EXPECT_TRUE(fs::exists(root_ + "/log"));
  }
}

// One old name links to a folder and the other to a file inside it. A removal that went through
// the db link would delete inner/sys.sqlite, so that file's bytes show that only the links went.
TEST_F(UpgradeDataTest, AnOldLayoutNameThatIsALinkGoesAsALinkAndItsTargetStays) {
  const std::string target = dir_.path("elsewhere");
  fs::create_directories(target + "/inner");
  WriteFileBytes(target + "/inner/sys.sqlite", "someone else's");
  fs::create_directory_symlink(target, root_ + "/db");
  fs::create_symlink(target + "/inner/sys.sqlite", root_ + "/certs.pem");
  MakeCurrent("22");
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  // symlink_status looks at the link itself; plain exists follows it and would report a dangling
  // link as gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/db")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/certs.pem")));
  EXPECT_EQ(ReadFileBytes(target + "/inner/sys.sqlite"), "someone else's");
}

// A folder stays when session_table has a row for it, which is true of 3 alone. 7 is named like a
// task but has no row, tmp is not a number, and 9 is a link whose target must survive.
TEST_F(UpgradeDataTest, OnlyTheFoldersOfStoredTasksStayInTheSessionFolder) {
  MakeCurrent("22", {3});
  for (const char* stale : {"7", "tmp"}) {
    fs::create_directories(data("session/") + stale + "/db");
    WriteFileBytes(data("session/") + stale + "/db/event-db.sqlite", "stale");
  }
  const std::string target = dir_.path("a-folder-of-the-user");
  fs::create_directories(target);
  WriteFileBytes(target + "/photo.jpg", "jpeg");
  fs::create_directory_symlink(target, data("session/9"));
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(data("session"))) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"3"}));
  EXPECT_EQ(ReadFileBytes(target + "/photo.jpg"), "jpeg");
  EXPECT_TRUE(fs::exists(data("session/3/db/event-db.sqlite")));
}

// The counterpart of the test before: 7 has no row here either, yet it must stay, since the
// removal of such folders waits for an upgrade that succeeds.
TEST_F(UpgradeDataTest, AFailedUpgradeLeavesTheFoldersOfRemovedTasks) {
  // The current layout labelled 19 already has the columns the step adds.
  MakeCurrent("19", {3});
  fs::create_directories(data("session/7"));
  std::string out;
  EXPECT_EQ(Run(&out), 1) << out;
  EXPECT_TRUE(fs::exists(data("session/7")));
  EXPECT_TRUE(fs::exists(data("session/3")));
}

TEST_F(UpgradeDataTest, UpToDateDataIsNotWritten) {
  MakeCurrent("22", {3, 5});
  (void)Sqlite(data("db/history.sqlite"), "CREATE TABLE config_table(key, value);\n");
  (void)Sqlite(data("db/filter.sqlite"), "CREATE TABLE config_table(key, value);\n");
  // Older and roaming folders without anything to upgrade.
  fs::create_directories(dir_.path("local/Larkspan"));
  fs::create_directories(dir_.path("config/Larkspan"));
  // Contents compares names and bytes, so a file rewritten with the same bytes would pass it; the
  // stamps are compared as well.
  const auto stamps = Stamps(dir_.path());
  const auto before = Contents(dir_.path());
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  EXPECT_EQ(Stamps(dir_.path()), stamps);
  EXPECT_EQ(Contents(dir_.path()), before);
}

TEST_F(UpgradeDataTest, AWriterKilledInATransactionLeavesOnlyCommittedRows) {
  MakeCurrent("22", {3});
  // The open transaction renames task 3's share and adds ids 10 to 3000, which is 2991 rows with
  // 200 random bytes each, close to 600 kB. None of it is committed when the writer dies.
  KillWriterInTransaction(db(),
                          "UPDATE session_table SET share_name = 'unfinished';\n"
                          "WITH RECURSIVE c(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
                          " INSERT INTO session_table (id, share_name, sync_folder)"
                          " SELECT i, 'unfinished', randomblob(200) FROM c;");
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  // This check has to come before the queries: sqlite3 itself rolls back a leftover journal when
  // it reads the database, and would hide that the tool had not done so.
  EXPECT_FALSE(fs::exists(db() + "-journal"));
  EXPECT_EQ(First(db(), "PRAGMA integrity_check;"), "ok");
  // One pair is the whole table: the old share name is back, and no id from 10 up was kept.
  EXPECT_EQ(First(db(), "SELECT group_concat(id || ':' || share_name) FROM session_table;"), "3:home");
  EXPECT_TRUE(fs::exists(data("session/3")));
}

// Whether a run fails or finds nothing to do, the tree must stay as it was. The release is given
// as SQL text: 14 is a number, '17' with its quotes is text, and the empty string stands for no
// row.
TEST_F(UpgradeDataTest, AReleaseWhoseStepFailsOrThatNoStepTakesChangesNothing) {
  struct Case {
    const char* name;
    const char* release;
    int want;
    const char* line;
    bool work_copy_taken;
  };
  // The steps of 14, 17 and 21 fail at their first part: the name of the
  // work copy is held by a folder, so "sys.sqlite" cannot be copied.
  const Case kCases[] = {
      {"release 14", "14", 1, "client-updater-v14(", true},
      {"release 17 as text", "'17'", 1, "client-updater-v17(", true},
      {"release 21", "21", 1, "client-updater-v21(", true},
      {"release 13 in the current layout", "13", 1, "Update failed: unexpect status of database.", false},
      {"no release row", "", 1, "Update failed: unexpect status of database.", false},
      {"a newer client's release", "'23'", 0, "ClientUpdaterCore::Update finished", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    MakeCurrent(c.release, {3});
    if (c.work_copy_taken) {
      // The folder holds a file, so neither unlink nor rmdir can clear the name for the copy.
      fs::create_directories(data("db/sys.sqlite.bak/held"));
      WriteFileBytes(data("db/sys.sqlite.bak/held/x"), "x");
    }
    // Taken after the blocking folder is made, so that folder must survive the run as well.
    const auto before = Contents(dir_.path());
    std::string out;
    EXPECT_EQ(Run(&out), c.want) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    if (c.work_copy_taken) EXPECT_NE(out.find("backup from "), std::string::npos) << out;
    EXPECT_EQ(Contents(dir_.path()), before);
    if (c.want != 0) EXPECT_NE(out.find("Fail to finish updater sequence"), std::string::npos) << out;
  }
}

// The lines of `out` that contain `marker`, in order.
std::vector<std::string> LinesWith(const std::string& out, const std::string& marker) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    // A last line without a newline counts too. For "a", newline, "b" the first pass ends at 1 and
    // goes on at 2; the second finds no newline, takes the size 3 as its end and moves to 4, which
    // stops the loop.
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    const size_t found = line.find(marker);
    // Cutting at the marker drops whatever the logger puts before it, so the result can be
    // compared with fixed strings.
    if (found != std::string::npos) lines.push_back(line.substr(found));
    at = end + 1;
  }
  return lines;
}

// Takes a release 14 base to the current layout in one run. Task 3 has attribute 18 (2 | 16) and
// task 7 has 16, with the same folders for both; afterwards only 3 is left, with is_read_only 1
// and sync_direction 2.
TEST_F(UpgradeDataTest, AReleaseFourteenRootIsBroughtToTheCurrentLayoutAndItsDroppedTasksFoldersGo) {
  fs::create_directories(data("db"));
  (void)Sqlite(db(), upgrade_testing::SystemDbSql(14) +
                         "INSERT INTO connection_table (id, server_name) VALUES (1, 'nas'), (2, 'old');\n"
                         "INSERT INTO session_table (id, conn_id, share_name, sync_folder, attribute) VALUES "
                         "(3, 1, 'home', '/home/u/docs', 2 | 16), (7, 1, 'video', '/home/u/video', 16);\n");
  (void)Sqlite(data("db/filter.sqlite"), "CREATE TABLE config_table(key, value);\n");
  for (const char* id : {"3", "7"}) {
    fs::create_directories(data("session/") + id + "/db");
    (void)Sqlite(data("session/") + id + "/db/event-db.sqlite", "CREATE TABLE eventinfo(id);\n");
    fs::create_directories(data("session/") + id + "/conf");
    WriteFileBytes(data("session/") + id + "/conf/blacklist.filter", "[File]\nblack_ext = \"tmp\"\n");
  }
  // A folder outside with a db in it, linked from the session folder, has the shape of a task's
  // folder. The run removes db from session/3, so one that followed the link could remove keep
  // here.
  const std::string users = dir_.path("users-folder");
  fs::create_directories(users + "/db");
  WriteFileBytes(users + "/db/keep", "mine");
  fs::create_directory_symlink(users, data("session/9"));

  std::string out;
  ASSERT_EQ(Run(&out), 0) << out;
  EXPECT_EQ(First(db(), "SELECT value FROM system_table WHERE key = 'release_version';"), "22");
  EXPECT_EQ(First(db(), "PRAGMA integrity_check;"), "ok");
  // The current task table, column for column.
  EXPECT_EQ(First(db(), "SELECT group_concat(name) FROM pragma_table_info('session_table');"),
            "id,conn_id,share_name,remote_path,ctime,view_id,node_id,status,error,share_version,sync_folder,"
            "perm_mode,is_read_only,is_daemon_enable,sync_direction,ignore_local_remove,conflict_policy,"
            "rename_conflict,is_encryption,is_mounted,attribute_check_strength,sync_temp_file");
  EXPECT_EQ(First(db(), "SELECT group_concat(id || ':' || is_read_only || ':' || sync_direction) FROM session_table;"),
            "3:1:2");
  // Connection 1 is the one task 3 uses; connection 2, which no task uses, is gone.
  EXPECT_EQ(First(db(), "SELECT group_concat(id) FROM connection_table;"), "1");
  EXPECT_FALSE(fs::exists(data("db/filter.sqlite")));
  EXPECT_FALSE(fs::exists(data("db/sys.sqlite.bak")));
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(data("session"))) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"3"}));
  EXPECT_FALSE(fs::exists(data("session/3/db")));
  EXPECT_NE(ReadFileBytes(data("session/3/conf/blacklist.filter")).find("black_prefix"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(users + "/db/keep"), "mine");
  // The last step logs an empty name, hence the two spaces before its closing signs.
  EXPECT_EQ(LinesWith(out, "===== start Updater"),
            (std::vector<std::string>{"===== start Updater V15 =====", "===== start Updater V16 =====",
                                      "===== start Updater V17 =====", "===== start Updater V18 =====",
                                      "===== start Updater V19 =====", "===== start Updater V20 =====",
                                      "===== start Updater  ====="}))
      << out;
}

TEST_F(UpgradeDataTest, ARelease18RootRunsTheLastFourStepsInTurnEachOnTheResultOfTheOneBefore) {
  fs::create_directories(data("db"));
  (void)Sqlite(db(), upgrade_testing::SystemDbSql(18) +
                         "INSERT INTO connection_table (id, server_name) VALUES (1, 'nas');\n"
                         "INSERT INTO session_table (id, conn_id, share_name, remote_path, sync_direction) VALUES "
                         "(3, 1, 'home', '/', 2);\n");
  fs::create_directories(data("session/3/db"));
  (void)Sqlite(data("session/3/db/event-db.sqlite"), upgrade_testing::EventDbSql(18, "0", ""));
  std::string out;
  ASSERT_EQ(Run(&out), 0) << out;
  // The shorter marker matches start and finish lines alike, so the list shows that each step
  // finishes before the next one starts.
  EXPECT_EQ(LinesWith(out, "===== "),
            (std::vector<std::string>{"===== start Updater V18 =====", "===== finish Updater V18 =====",
                                      "===== start Updater V19 =====", "===== finish Updater V19 =====",
                                      "===== start Updater V20 =====", "===== finish Updater V20 =====",
                                      "===== start Updater  =====", "===== finish Updater  ====="}))
      << out;
  // The insert names neither is_mounted nor sync_temp_file, so 1 and 0 do not come from it, while
  // direction 2 must come through unchanged.
  EXPECT_EQ(First(db(), "SELECT id || ':' || sync_direction || ':' || is_mounted || ':' || sync_temp_file FROM "
                        "session_table;"),
            "3:2:1:0");
  EXPECT_EQ(First(data("session/3/db/event-db.sqlite"), "SELECT path || ':' || ref_cnt FROM scan_path_table;"), "/:1");
  EXPECT_EQ(First(db(), "SELECT value FROM system_table WHERE key = 'release_version';"), "22");
}

TEST_F(UpgradeDataTest, AnOlderSessionFolderWithoutItsDatabaseFailsWithoutMakingOne) {
  // The older product folder beside the base, which the tool finds through Run's XDG_DATA_HOME. It
  // has a task's session folder, so there is something to upgrade, but no sys.sqlite.
  const std::string legacy = dir_.path("local/Larkspan");
  fs::create_directories(legacy + "/session/3/db");
  fs::create_directories(legacy + "/db");
  const auto before = Contents(dir_.path());
  std::string out;
  EXPECT_EQ(Run(&out), 1) << out;
  EXPECT_NE(out.find("Failed to get release_version from system DB."), std::string::npos) << out;
  // SQLite's plain open creates a missing file, so a tool that opened before looking would leave
  // an empty database here.
  EXPECT_FALSE(fs::exists(legacy + "/db/sys.sqlite"));
  EXPECT_EQ(Contents(dir_.path()), before);
  // ... and the next start finds the same, not an empty database.
  EXPECT_EQ(Run(&out), 1) << out;
  EXPECT_EQ(out.find("DB size = 0."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(legacy + "/db/sys.sqlite"));
}

TEST_F(UpgradeDataTest, ABadCommandLineIsRefused) {
  // No argument, an empty one and one too many are refused before the tool looks at any folder, so
  // these runs do without the variables that Run sets.
  for (const std::string& args : {std::string(), std::string("''"), std::string("a b")}) {
    int status = -1;
    const std::string out = platform::testing::RunAndCapture(Quote(LARKSPAN_UPGRADE_DATA) + " " + args + " 2>&1",
                                                             &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << args << ": " << out;
    EXPECT_NE(out.find("usage: upgrade-data ROOT"), std::string::npos) << out;
  }
  // The data folder given in place of its base: its databases stay.
  MakeCurrent("22", {3});
  const auto before = Contents(dir_.path());
  // The path below ends in a slash, which the tool strips before it compares the last part with
  // "data". It refuses only if db/sys.sqlite is there too, and MakeCurrent has made that.
  int status = -1;
  const std::string out =
      platform::testing::RunAndCapture(Quote(LARKSPAN_UPGRADE_DATA) + " " + Quote(root_ + "/data/") + " 2>&1", &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << out;
  EXPECT_NE(out.find("is a data folder"), std::string::npos) << out;
  EXPECT_EQ(Contents(dir_.path()), before);
}

}  // namespace
