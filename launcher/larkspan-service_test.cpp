#include "launcher/windows/windows-service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/testing/packages.h"
#include "lib/log.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::StampAnew;
using larkspan::testing::WriteFileBytes;
using namespace launcher_testing;

std::string Info(const std::string& build_line) {
  return "[Version]\nmajor_version=4\nminor_version=2\n" + build_line + "icon_overlay_version=3\n";
}
std::string InfoWithBuild(const std::string& build) { return Info("build_version=" + build + "\n"); }

// An installation (bin/, INFO, package/) and a per-user base of the test's
// own, and the installer over them. Nothing here closes programs: the
// real program's test does that.
class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("python3");
    fs::create_directories(dir_.path("install/bin"));
    fs::create_directories(dir_.path("install/package"));
    fs::create_directories(dir_.path("data"));
    fs::create_directories(outside());
    WriteFileBytes(outside() + "/secret", "s");
    folders_ = LauncherFoldersFrom(QString::fromStdString(dir_.path("install/bin")),
                                   QString::fromStdString(dir_.path("data")));
    WriteFileBytes(dir_.path("level"), "service_debug=7\nextractor_debug=7\n");
    ASSERT_EQ(Logger::Initialize(Logger::FILE_LOGGER, ustring(log()), ustring(dir_.path("level"))), 0);
  }
  void TearDown() override { Logger::Destroy(); }

  std::string app() const { return folders_.program_folder.toStdString(); }
  std::string base() const { return folders_.base.toStdString(); }
  std::string outside() const { return dir_.path("outside"); }
  std::string log() const { return dir_.path("installer.log"); }
  std::string packagePath() const { return dir_.path("install/package/larkspan.qpk"); }

  // Both version files are read through QSettings, so each write stamps
  // its file anew (file-bytes.h).
  void WriteInstalledInfo(const std::string& text) {
    WriteFileBytes(dir_.path("install/INFO"), text);
    StampAnew(dir_.path("install/INFO"));
  }
  // A per-user copy with its version file (none for an empty text) and,
  // with `gui`, its GUI program.
  void MakePerUserCopy(const std::string& info, bool gui) {
    fs::create_directories(app() + "/bin");
    if (!info.empty()) {
      WriteFileBytes(app() + "/INFO", info);
      StampAnew(app() + "/INFO");
    }
    if (gui) WriteFileBytes(app() + "/bin/larkspan-ui", "old gui");
    WriteFileBytes(app() + "/old-only.txt", "old");
  }
  bool MakeGoodPackage() {
    return MakePackage(packagePath(), "tgz",
                       {File("INFO", InfoWithBuild("4421")), FileFrom("bin/larkspan-ui", LARKSPAN_FAKE_PROGRAM),
                        File("conf/filter", "*.tmp\n")});
  }
  WinService service() const { return WinService(folders_, {}); }

  larkspan::testing::TempDir dir_{"installer"};
  LauncherFolders folders_;
};

TEST_F(InstallerTest, FoldersFollowTheLauncherAndTheUser) {
  EXPECT_EQ(folders_.installation_root.toStdString(), dir_.path("install"));
  EXPECT_EQ(folders_.base.toStdString(), dir_.path("data/LarkspanBackup"));
  EXPECT_EQ(folders_.program_folder.toStdString(), dir_.path("data/LarkspanBackup/Larkspan.app"));
}

TEST_F(InstallerTest, TheBuildNumbersDecide) {
  struct Case {
    const char* name;
    bool per_user_copy;
    std::string per_user_info;
    bool gui;
    std::string installed_info;
    bool want;
    bool cut_short = false;  // the copy still holds the mark of its unpacking
  };
  const std::string i4421 = InfoWithBuild("4421");
  const std::string i4420 = InfoWithBuild("4420");
  const std::string no_build = Info("");
  const std::vector<Case> cases = {
      {"equal builds", true, i4421, true, i4421, false},
      {"an older per-user copy", true, i4420, true, i4421, true},
      {"a newer per-user copy", true, InfoWithBuild("4422"), true, i4421, false},
      {"trailing letters count as their digits", true, InfoWithBuild("4421beta"), true, i4421, false},
      {"trailing letters of an older build", true, InfoWithBuild("4420rc"), true, i4421, true},
      {"an empty per-user build counts as 0", true, InfoWithBuild(""), true, i4421, true},
      {"a per-user file without the key counts as 0", true, no_build, true, i4421, true},
      {"an installed file without the key counts as 0", true, i4420, true, no_build, false},
      {"a per-user copy without its GUI program is missing", true, i4421, false, i4421, true},
      {"no per-user copy", false, "", false, i4421, true},
      {"a copy whose unpacking was cut short is missing", true, i4421, true, i4421, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base());
    if (c.per_user_copy) MakePerUserCopy(c.per_user_info, c.gui);
    if (c.cut_short) WriteFileBytes(app() + "/" + Service::kUnpackingMark, "");
    WriteInstalledInfo(c.installed_info);
    WinService installer = service();
    installer.readVersions();
    EXPECT_EQ(installer.needUpgrade(), c.want);
  }
}

TEST_F(InstallerTest, VersionTextsAreReadAsWritten) {
  MakePerUserCopy(InfoWithBuild("4420"), true);
  WriteInstalledInfo(InfoWithBuild("4421"));
  WinService installer = service();
  installer.readVersions();
  EXPECT_EQ(installer.perUserVersion().build.toStdString(), "4420");
  EXPECT_EQ(installer.installedVersion().build.toStdString(), "4421");
  EXPECT_EQ(installer.installedVersion().major.toStdString(), "4");
  EXPECT_EQ(installer.installedVersion().icon_overlay.toStdString(), "3");
  EXPECT_NE(ReadLog(log()).find("target_version = (4, 2, 4421, 3)"), std::string::npos);
}

TEST_F(InstallerTest, LeftoverBackupsGiveTheNextNameAndAllGoAfterwards) {
  MakePerUserCopy(InfoWithBuild("4420"), true);
  // An interrupted run's leftovers: a plain rename would replace the empty
  // one, and lose nothing, but the backup must be a name of its own.
  fs::create_directories(app() + "_tmp/bin");
  WriteFileBytes(app() + "_tmp/INFO", InfoWithBuild("4419"));
  fs::create_directories(app() + "_tmp1");
  ASSERT_TRUE(MakeGoodPackage());

  WinService installer = service();
  ASSERT_EQ(installer.backupExtractRollback(), 0);

  EXPECT_NE(ReadLog(log()).find("-> '" + app() + "_tmp2'"), std::string::npos) << ReadLog(log());
  for (const char* leftover : {"_tmp", "_tmp1", "_tmp2"}) EXPECT_FALSE(fs::exists(app() + leftover)) << leftover;
  EXPECT_EQ(ReadFileBytes(app() + "/INFO"), InfoWithBuild("4421"));
  EXPECT_FALSE(fs::exists(app() + "/old-only.txt"));
  EXPECT_FALSE(fs::exists(app() + "/" + Service::kUnpackingMark));
}

TEST_F(InstallerTest, TenTakenBackupNamesLeaveTheCopyAsItWas) {
  MakePerUserCopy(InfoWithBuild("4420"), true);
  for (const std::string suffix : {"", "1", "2", "3", "4", "5", "6", "7", "8", "9"}) {
    fs::create_directories(app() + "_tmp" + suffix);
    WriteFileBytes(app() + "_tmp" + suffix + "/kept", suffix);
  }
  ASSERT_TRUE(MakeGoodPackage());
  const std::set<std::string> before = ListTree(base());

  WinService installer = service();
  EXPECT_EQ(installer.backupExtractRollback(), -1);

  EXPECT_EQ(ListTree(base()), before);
  EXPECT_NE(ReadLog(log()).find("at max retries, exiting"), std::string::npos);
}

TEST_F(InstallerTest, AFailedUnpackPutsTheOldCopyBack) {
  struct Case {
    const char* name;
    std::vector<Entry> entries;
    bool truncate;
  };
  const std::vector<Case> cases = {
      {"a truncated package", {File("INFO", InfoWithBuild("4421")), File("big", std::string(100000, 'x'))}, true},
      {"a name climbing out", {File("INFO", InfoWithBuild("4421")), File("../../escaped", "x")}, false},
      {"a link and a file through it", {Symlink("bin", outside()), File("bin/larkspan-ui", "x")}, false},
      {"a hard link to a file outside", {Hardlink("stolen", outside() + "/secret"), File("stolen", "x")}, false},
      {"a device node", {File("INFO", InfoWithBuild("4421")), Node("bin/mem", "chardev", 1, 1)}, false},
      {"a FIFO", {File("INFO", InfoWithBuild("4421")), Node("bin/pipe", "fifo")}, false},
      {"a header stating 64 GiB", {File("INFO", InfoWithBuild("4421")), Truncated("big", 64ll << 30, 1 << 20)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(base());
    MakePerUserCopy(InfoWithBuild("4420"), true);
    const std::set<std::string> old_copy = ListTree(app());
    const std::set<std::string> outside_before = ListTree(dir_.path("data"));
    ASSERT_TRUE(MakePackage(packagePath(), "tar", c.entries));
    if (c.truncate) fs::resize_file(packagePath(), 3 * 512 + 50000);

    WinService installer = service();
    EXPECT_EQ(installer.backupExtractRollback(), -1);

    EXPECT_EQ(ListTree(app()), old_copy);
    EXPECT_EQ(ListTree(dir_.path("data")), outside_before);
    EXPECT_FALSE(fs::exists(app() + "_tmp"));
    EXPECT_EQ(ReadFileBytes(outside() + "/secret"), "s");
    EXPECT_FALSE(fs::exists(dir_.path("escaped")));
    EXPECT_FALSE(fs::exists(dir_.path("data/escaped")));
  }
  EXPECT_NE(ReadLog(log()).find("Failed to extract package, rollback to old installation"), std::string::npos);
}

TEST_F(InstallerTest, AFailedFirstUnpackLeavesWhatItWrote) {
  ASSERT_TRUE(MakePackage(packagePath(), "tar", {File("INFO", "i"), File("big", std::string(100000, 'x'))}));
  fs::resize_file(packagePath(), 3 * 512 + 50000);

  WinService installer = service();
  EXPECT_EQ(installer.backupExtractRollback(), -1);

  EXPECT_EQ(ReadFileBytes(app() + "/INFO"), "i");
  EXPECT_NE(ReadLog(log()).find("Failed to extract package, and no old installation to rollback"),
            std::string::npos);
  // Not taken for an installation at the next start, whatever it holds.
  WriteFileBytes(app() + "/INFO", InfoWithBuild("4421"));
  fs::create_directories(app() + "/bin");
  WriteFileBytes(app() + "/bin/larkspan-ui", "half");
  WriteInstalledInfo(InfoWithBuild("4421"));
  WinService next = service();
  next.readVersions();
  EXPECT_FALSE(next.hasUserInstallation());
  EXPECT_TRUE(next.needUpgrade());
}

TEST_F(InstallerTest, TheAgedFolderGoesWithoutFollowingLinks) {
  fs::create_directories(base() + "/app/bin");
  WriteFileBytes(base() + "/app/bin/old", "old");
  fs::create_directory_symlink(outside(), base() + "/app/linked");

  RemoveAgedAppFolder(folders_.base);

  EXPECT_FALSE(fs::exists(fs::symlink_status(base() + "/app")));
  EXPECT_EQ(ReadFileBytes(outside() + "/secret"), "s");
  RemoveAgedAppFolder(folders_.base);  // missing: nothing to do
  EXPECT_FALSE(fs::exists(base() + "/app"));
}

}  // namespace
