// upgrade-data on per-user folders the sqlite3 program makes, laid out as
// an installation lays them out: the base "LarkspanBackup" and the older
// "Larkspan" in the local application-data folder, the roaming "Larkspan"
// in the configuration folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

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

  TempDir dir_{"upgrade-data"};
  const std::string root_ = dir_.path("local/LarkspanBackup");
};

TEST_F(UpgradeDataTest, ANewInstallationSucceedsAndMakesNothing) {
  const auto before = Contents(dir_.path());
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  EXPECT_NE(out.find("result: 0"), std::string::npos) << out;
  EXPECT_EQ(Contents(dir_.path()), before);
}

TEST_F(UpgradeDataTest, TheOldLayoutsItemsGoWhetherOrNotAStepRuns) {
  struct Case {
    const char* name;
    const char* release;  // null: no system database
    int want;
  };
  const Case kCases[] = {
      {"without a system database", nullptr, 0},
      {"at the current release", "22", 0},
      {"at a release whose step fails", "20", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    fs::create_directories(root_ + "/bin");
    WriteFileBytes(root_ + "/bin/old-program", "x");
    fs::create_directories(root_ + "/db");
    WriteFileBytes(root_ + "/db/sys.sqlite", "old layout");
    fs::create_directories(root_ + "/iconoverlay_v4/x");
    WriteFileBytes(root_ + "/certs.pem", "pem");
    fs::create_directories(root_ + "/Larkspan.app/bin");
    WriteFileBytes(root_ + "/Larkspan.app/bin/larkspan-ui", "program");
    fs::create_directories(root_ + "/log");
    if (c.release != nullptr) MakeCurrent(c.release);
    std::string out;
    EXPECT_EQ(Run(&out), c.want) << out;
    for (const char* gone : {"bin", "db", "iconoverlay_v4", "certs.pem"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/" + gone))) << gone;
    }
    EXPECT_EQ(ReadFileBytes(root_ + "/Larkspan.app/bin/larkspan-ui"), "program");
    EXPECT_TRUE(fs::exists(root_ + "/log"));
  }
}

TEST_F(UpgradeDataTest, AnOldLayoutNameThatIsALinkGoesAsALinkAndItsTargetStays) {
  const std::string target = dir_.path("elsewhere");
  fs::create_directories(target + "/inner");
  WriteFileBytes(target + "/inner/sys.sqlite", "someone else's");
  fs::create_directory_symlink(target, root_ + "/db");
  fs::create_symlink(target + "/inner/sys.sqlite", root_ + "/certs.pem");
  MakeCurrent("22");
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/db")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/certs.pem")));
  EXPECT_EQ(ReadFileBytes(target + "/inner/sys.sqlite"), "someone else's");
}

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

TEST_F(UpgradeDataTest, AFailedUpgradeLeavesTheFoldersOfRemovedTasks) {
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
  const auto stamps = Stamps(dir_.path());
  const auto before = Contents(dir_.path());
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  EXPECT_EQ(Stamps(dir_.path()), stamps);
  EXPECT_EQ(Contents(dir_.path()), before);
}

TEST_F(UpgradeDataTest, AWriterKilledInATransactionLeavesOnlyCommittedRows) {
  MakeCurrent("22", {3});
  KillWriterInTransaction(db(),
                          "UPDATE session_table SET share_name = 'unfinished';\n"
                          "WITH RECURSIVE c(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM c WHERE i < 3000)"
                          " INSERT INTO session_table (id, share_name, sync_folder)"
                          " SELECT i, 'unfinished', randomblob(200) FROM c;");
  std::string out;
  EXPECT_EQ(Run(&out), 0) << out;
  EXPECT_FALSE(fs::exists(db() + "-journal"));
  EXPECT_EQ(First(db(), "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(First(db(), "SELECT group_concat(id || ':' || share_name) FROM session_table;"), "3:home");
  EXPECT_TRUE(fs::exists(data("session/3")));
}

TEST_F(UpgradeDataTest, AReleaseThisBuildCannotTakeFailsAndChangesNothing) {
  struct Case {
    const char* name;
    const char* release;
    int want;
    const char* line;
  };
  const Case kCases[] = {
      {"release 14", "14", 1, "no upgrade from release 14 in this build"},
      {"release 17 as text", "'17'", 1, "no upgrade from release 17 in this build"},
      {"release 21", "21", 1, "no upgrade from release 21 in this build"},
      {"release 13 in the current layout", "13", 1, "Update failed: unexpect status of database."},
      {"no release row", "", 1, "Update failed: unexpect status of database."},
      {"a newer client's release", "'23'", 0, "ClientUpdaterCore::Update finished"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    MakeCurrent(c.release, {3});
    const auto before = Contents(dir_.path());
    std::string out;
    EXPECT_EQ(Run(&out), c.want) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(Contents(dir_.path()), before);
    if (c.want != 0) EXPECT_NE(out.find("Fail to finish updater sequence"), std::string::npos) << out;
  }
}

TEST_F(UpgradeDataTest, AnOlderSessionFolderWithoutItsDatabaseFailsWithoutMakingOne) {
  const std::string legacy = dir_.path("local/Larkspan");
  fs::create_directories(legacy + "/session/3/db");
  fs::create_directories(legacy + "/db");
  const auto before = Contents(dir_.path());
  std::string out;
  EXPECT_EQ(Run(&out), 1) << out;
  EXPECT_NE(out.find("Failed to get release_version from system DB."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(legacy + "/db/sys.sqlite"));
  EXPECT_EQ(Contents(dir_.path()), before);
  // ... and the next start finds the same, not an empty database.
  EXPECT_EQ(Run(&out), 1) << out;
  EXPECT_EQ(out.find("DB size = 0."), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(legacy + "/db/sys.sqlite"));
}

TEST_F(UpgradeDataTest, ABadCommandLineIsRefused) {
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
  int status = -1;
  const std::string out =
      platform::testing::RunAndCapture(Quote(LARKSPAN_UPGRADE_DATA) + " " + Quote(root_ + "/data/") + " 2>&1", &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << out;
  EXPECT_NE(out.find("is a data folder"), std::string::npos) << out;
  EXPECT_EQ(Contents(dir_.path()), before);
}

}  // namespace
