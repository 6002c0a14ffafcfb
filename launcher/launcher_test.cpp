// The real launcher, started as the autostart entry starts it, in an
// installation and a per-user base of the test's own, with the stand-in
// program in place of the four programs it ends and the GUI it starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/testing/packages.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/another-user.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/peers.h"
#include "lib/testing/temp-dir.h"
#include "lib/testing/wait.h"
#include "lib/testing/xvfb-display.h"

namespace {

using larkspan::testing::kXdotool;

namespace fs = std::filesystem;
using larkspan::testing::ReadFileBytes;
using larkspan::testing::WriteFileBytes;
using platform::testing::ChildProcess;
using namespace launcher_testing;

// Only guards against a hang: the closing passes alone take 11 s when a
// program ignores SIGTERM.
constexpr int kCeilingMs = 60000;

// Waits until `done()` holds, at most this file's ceiling.
template <typename F>
bool WaitFor(F done, int ceiling_ms = kCeilingMs) {
  return larkspan::testing::WaitFor(done, ceiling_ms);
}

std::string Info(int build) {
  return "[Version]\nmajor_version=4\nminor_version=2\nbuild_version=" + std::to_string(build) +
         "\nicon_overlay_version=3\n";
}

const std::vector<std::string> kPrograms = {"larkspan-ui", "larkspan-daemon", "larkspan-updater",
                                            "larkspan-connect"};

// An installation (install/bin/launcher linked from the stage, INFO,
// package/larkspan.qpk, images/, log/launcher.debug), a local
// application-data folder whose "LarkspanBackup" is the per-user base, a
// home folder and the stand-ins' record folder.
class LauncherRoot {
 public:
  LauncherRoot() : dir_("launcher") {
    fs::create_directories(install("bin"));
    fs::create_directories(install("package"));
    fs::create_directories(install("images"));
    fs::create_directories(install("log"));
    fs::create_directories(dir_.path("data"));
    fs::create_directories(dir_.path("home"));
    fs::create_directories(records());
    const fs::path stage = fs::path(LARKSPAN_STAGE_DIR) / "Larkspan.app";
    std::error_code ec;
    fs::create_hard_link(stage / "bin" / "launcher", install("bin/launcher"), ec);
    if (ec) fs::copy_file(stage / "bin" / "launcher", install("bin/launcher"));
    fs::copy_file(stage / "images" / "512.png", install("images/ico_72_larkspan.png"), ec);
    WriteFileBytes(install("log/launcher.debug"), "launcher_debug=7\nservice_debug=7\nextractor_debug=7\n");
  }

  std::string path(const std::string& name) const { return dir_.path(name); }
  std::string install(const std::string& name) const { return dir_.path("install/" + name); }
  std::string base() const { return dir_.path("data/LarkspanBackup"); }
  std::string app() const { return base() + "/Larkspan.app"; }
  std::string records() const { return dir_.path("records"); }
  std::string package() const { return install("package/larkspan.qpk"); }
  std::string Log() const { return ReadLog(base() + "/log/launcher.log"); }

  // A per-user copy of `build` with the stand-in as its four programs.
  void MakePerUserCopy(int build) {
    fs::create_directories(app() + "/bin");
    WriteFileBytes(app() + "/INFO", Info(build));
    WriteFileBytes(app() + "/old-only.txt", "old");
    for (const std::string& p : kPrograms) {
      fs::copy_file(LARKSPAN_FAKE_PROGRAM, app() + "/bin/" + p);
      fs::permissions(app() + "/bin/" + p, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec |
                                                  fs::perms::group_read | fs::perms::others_read);
    }
  }
  // What an installation of `build` ships.
  static std::vector<Entry> PackageOf(int build) {
    std::vector<Entry> entries = {File("INFO", Info(build)), Dir("bin")};
    for (const std::string& p : kPrograms) entries.push_back(FileFrom("bin/" + p, LARKSPAN_FAKE_PROGRAM));
    entries.push_back(File("conf/filter", "*.tmp\n"));
    return entries;
  }
  bool Install(int build, const std::vector<Entry>& entries) {
    WriteFileBytes(install("INFO"), Info(build));
    return MakePackage(package(), "tgz", entries);
  }

  // The command that starts the launcher with `arguments` (already quoted
  // for /bin/sh) as the session would, its output appended to
  // launcher.out.
  std::string Command(const std::string& arguments, const std::string& display = "") const {
    const std::string platform = display.empty() ? "QT_QPA_PLATFORM=offscreen" : "DISPLAY=" + display;
    return "env -u XDG_RUNTIME_DIR -u LARKSPAN_FAKE_STAY -u LARKSPAN_FAKE_IGNORE_TERM " + platform +
           " HOME=" + Quote(dir_.path("home")) + " XDG_DATA_HOME=" + Quote(dir_.path("data")) +
           " LARKSPAN_FAKE_RECORD_DIR=" + Quote(records()) + " " + Quote(install("bin/launcher")) + " " +
           arguments + " >>" + Quote(dir_.path("launcher.out")) + " 2>&1";
  }

  // The records of the stand-ins started as `program` so far.
  std::vector<std::string> Records(const std::string& program) const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(records())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(program + "-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".json") {
        out.push_back(ReadFileBytes(entry.path().string()));
      }
    }
    return out;
  }

 private:
  larkspan::testing::TempDir dir_;
};

// The exit status of a launcher run to its end.
int RunLauncher(const std::string& command) {
  ChildProcess launcher;
  if (!launcher.Start(command)) return -1;
  int status = 0;
  if (!launcher.WaitWithin(kCeilingMs, &status)) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// Whether `pid` runs `program` (the shell that started it has exec'd).
bool Runs(pid_t pid, const std::string& program) {
  return WaitFor([&] {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string() == program;
  });
}

class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("python3");
    LARKSPAN_REQUIRE_PROGRAM("bsdtar");
  }
};

TEST_F(LauncherTest, AnUpgradeEndsOurProgramsUnpacksAndStartsTheNewGui) {
  LauncherRoot root;
  root.MakePerUserCopy(4420);
  fs::create_directories(root.base() + "/app/bin");
  WriteFileBytes(root.base() + "/app/bin/aged", "aged");
  ASSERT_TRUE(root.Install(4421, LauncherRoot::PackageOf(4421)));

  // The old copy runs: each program once, the engine ignoring SIGTERM;
  // and another user's copy of the GUI, which must survive.
  std::vector<std::unique_ptr<ChildProcess>> ours;
  for (const std::string& p : kPrograms) {
    const std::string env = p == "larkspan-daemon" ? "LARKSPAN_FAKE_IGNORE_TERM=1 " : "";
    ours.push_back(std::make_unique<ChildProcess>());
    ASSERT_TRUE(ours.back()->Start("env LARKSPAN_FAKE_STAY=1 " + env + Quote(root.app() + "/bin/" + p)));
    ASSERT_TRUE(Runs(ours.back()->pid(), root.app() + "/bin/" + p)) << p;
  }
  ChildProcess someone_elses;
  const bool other_user = geteuid() == 0;
  if (other_user) {
    // The folders on the way must let that user reach the program.
    for (fs::path p = root.path(""); p != p.parent_path() && p.string().find("test-tmp") != std::string::npos;
         p = p.parent_path()) {
      chmod(p.c_str(), 0755);
    }
    ASSERT_TRUE(someone_elses.Start("env LARKSPAN_FAKE_STAY=1 setpriv --reuid=65534 --regid=65534 --clear-groups " +
                                    Quote(root.app() + "/bin/larkspan-ui")));
    ASSERT_TRUE(Runs(someone_elses.pid(), root.app() + "/bin/larkspan-ui"));
  }

  ASSERT_EQ(RunLauncher(root.Command("a 'b c'")), 0) << ReadFileBytes(root.path("launcher.out"));

  for (size_t i = 0; i < kPrograms.size(); ++i) {
    SCOPED_TRACE(kPrograms[i]);
    int status = 0;
    ASSERT_TRUE(ours[i]->WaitWithin(kCeilingMs, &status));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), kPrograms[i] == "larkspan-daemon" ? SIGKILL : SIGTERM);
  }
  if (other_user) EXPECT_EQ(kill(someone_elses.pid(), 0), 0) << "another user's program was ended";

  const std::string log = root.Log();
  EXPECT_NE(log.find("backed up '" + root.app() + "' -> '" + root.app() + "_tmp'"), std::string::npos) << log;
  ASSERT_TRUE(BsdtarExtract(root.package(), root.path("bsdtar")));
  EXPECT_EQ(DiffTrees(root.app(), root.path("bsdtar")), "");
  EXPECT_FALSE(fs::exists(root.app() + "_tmp"));
  EXPECT_FALSE(fs::exists(root.base() + "/app"));

  ASSERT_TRUE(WaitFor([&] { return !root.Records("larkspan-ui").empty(); }));
  const std::vector<std::string> started = root.Records("larkspan-ui");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0].find("\"args\":[\"a\",\"b c\"],\"cwd\":\"" + root.app() + "/bin\""), std::string::npos)
      << started[0];
}

TEST_F(LauncherTest, EqualBuildsStartTheGuiWithoutTheDialog) {
  LauncherRoot root;
  root.MakePerUserCopy(4421);
  fs::create_directories(root.base() + "/app");
  ASSERT_TRUE(root.Install(4421, LauncherRoot::PackageOf(4421)));
  const std::set<std::string> copy = ListTree(root.app());
  // A program of the current copy keeps running: nothing is replaced.
  ChildProcess running;
  ASSERT_TRUE(running.Start("env LARKSPAN_FAKE_STAY=1 " + Quote(root.app() + "/bin/larkspan-daemon")));
  ASSERT_TRUE(Runs(running.pid(), root.app() + "/bin/larkspan-daemon"));

  ASSERT_EQ(RunLauncher(root.Command("")), 0) << ReadFileBytes(root.path("launcher.out"));

  const std::string log = root.Log();
  EXPECT_NE(log.find("no need to upgrade"), std::string::npos) << log;
  EXPECT_EQ(log.find("showing the progress dialog"), std::string::npos) << log;
  EXPECT_EQ(ListTree(root.app()), copy);
  EXPECT_FALSE(fs::exists(root.base() + "/app"));
  EXPECT_EQ(kill(running.pid(), 0), 0);
  ASSERT_TRUE(WaitFor([&] { return !root.Records("larkspan-ui").empty(); }));
  EXPECT_NE(root.Records("larkspan-ui")[0].find("\"args\":[]"), std::string::npos);
  EXPECT_NE(ReadFileBytes(root.path("launcher.out")).find("lib path = '" + root.install("bin/plugins") + "'"),
            std::string::npos);
}

TEST_F(LauncherTest, ATruncatedPackageRollsBackAndTheOldGuiStarts) {
  LauncherRoot root;
  root.MakePerUserCopy(4420);
  std::vector<Entry> entries = LauncherRoot::PackageOf(4421);
  entries.push_back(File("zz-big", std::string(300000, 'z')));
  WriteFileBytes(root.install("INFO"), Info(4421));
  ASSERT_TRUE(MakePackage(root.package(), "tar", entries));
  fs::resize_file(root.package(), fs::file_size(root.package()) - 150000);
  const std::set<std::string> old_copy = ListTree(root.app());

  ASSERT_EQ(RunLauncher(root.Command("--minimized")), 0) << ReadFileBytes(root.path("launcher.out"));

  EXPECT_NE(root.Log().find("Failed to extract package, rollback to old installation"), std::string::npos);
  EXPECT_EQ(ListTree(root.app()), old_copy);
  EXPECT_EQ(ReadFileBytes(root.app() + "/INFO"), Info(4420));
  EXPECT_FALSE(fs::exists(root.app() + "_tmp"));
  ASSERT_TRUE(WaitFor([&] { return !root.Records("larkspan-ui").empty(); }));
  EXPECT_NE(root.Records("larkspan-ui")[0].find("\"args\":[\"--minimized\"]"), std::string::npos);
}

// The offsets of a tar archive's entries (Python's view).
std::vector<long> EntryOffsets(const std::string& tar) {
  int status = 0;
  const std::string out = platform::testing::RunAndCapture(
      "python3 -c 'import sys, tarfile; print(*[m.offset for m in tarfile.open(sys.argv[1])])' " + Quote(tar),
      &status);
  std::vector<long> offsets;
  size_t at = 0;
  while (at < out.size()) {
    size_t used = 0;
    try {
      offsets.push_back(std::stol(out.substr(at), &used));
    } catch (...) {
      break;
    }
    at += used;
  }
  return offsets;
}

// Opens the FIFO at `path` for writing once a reader has it open (within
// the ceiling, so a launcher that never comes leaves no test hanging);
// the descriptor then blocks as usual. -1 when no reader came.
int OpenWriterOnceRead(const std::string& path) {
  int fd = -1;
  (void)WaitFor([&] {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0;
  });
  if (fd >= 0) (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The package is a FIFO the test feeds: the whole archive for the count,
// then for the unpacking only the first three of its seven entries, so the
// launcher waits for the rest with its dialog at 3 of 7. A second launcher
// started then ends at once.
TEST_F(LauncherTest, TheDialogShowsProgressWhileASecondLauncherEndsAtOnce) {
  LARKSPAN_REQUIRE_PROGRAM("Xvfb");
  LARKSPAN_REQUIRE_PROGRAM("import");
  LARKSPAN_REQUIRE_PROGRAM("xdotool");
  LauncherRoot root;
  // libarchive reads up to 48 KiB ahead to tell the format: the first
  // three entries hold more than that.
  const std::vector<Entry> entries = {File("INFO", Info(4421)),
                                      FileFrom("bin/larkspan-ui", LARKSPAN_FAKE_PROGRAM),
                                      File("share/resources.dat", std::string(128 * 1024, 'r')),
                                      FileFrom("bin/larkspan-daemon", LARKSPAN_FAKE_PROGRAM),
                                      Dir("conf"),
                                      File("conf/filter", "*.tmp\n"),
                                      File("conf/more", "more\n")};
  const std::string tar = root.path("larkspan.tar");
  ASSERT_TRUE(MakePackage(tar, "tar", entries));
  const std::string bytes = ReadFileBytes(tar);
  const std::vector<long> offsets = EntryOffsets(tar);
  ASSERT_EQ(offsets.size(), 7u);
  WriteFileBytes(root.install("INFO"), Info(4421));
  ASSERT_EQ(mkfifo(root.package().c_str(), 0600), 0);
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, root.package().c_str(), IN_CLOSE_NOWRITE), 0);

  larkspan::testing::XvfbDisplay display;
  ASSERT_TRUE(display.Start());
  ChildProcess first;
  ASSERT_TRUE(first.Start(root.Command("", display.display())));

  // A launcher that ends early fails the writes instead of the test.
  signal(SIGPIPE, SIG_IGN);
  // The count reads it all, and closes it (the close the watch sees).
  int fifo = OpenWriterOnceRead(root.package());
  ASSERT_GE(fifo, 0) << ReadFileBytes(root.path("launcher.out"));
  ASSERT_EQ(write(fifo, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fifo);
  struct pollfd closed = {watch, POLLIN, 0};
  ASSERT_EQ(poll(&closed, 1, kCeilingMs), 1);
  close(watch);
  fifo = OpenWriterOnceRead(root.package());
  ASSERT_GE(fifo, 0);
  const size_t head = static_cast<size_t>(offsets[3]);
  ASSERT_EQ(write(fifo, bytes.data(), head), static_cast<ssize_t>(head));

  ASSERT_TRUE(WaitFor([&] { return root.Log().find("progress 3 of 7: 42%") != std::string::npos; })) << root.Log();
  const std::string on_display = "DISPLAY=" + display.display() + " ";
  ASSERT_TRUE(WaitFor([&] {
    return !platform::testing::RunAndCapture(on_display +
                                             kXdotool + "search --onlyvisible --name 'Larkspan Backup'")
                .empty();
  }));
  // The picture once two in a row agree: the dialog has painted its 42%.
  const std::string shot = root.path("launcher-progress.png");
  std::string previous;
  ASSERT_TRUE(WaitFor([&] {
    (void)platform::testing::RunAndCapture(on_display + "import -window root " + Quote(shot));
    const std::string now = ReadFileBytes(shot);
    const bool same = !now.empty() && now == previous;
    previous = now;
    return same;
  }));
  if (const char* keep = std::getenv("LAUNCHER_KEEP_SCREENSHOTS")) {
    fs::copy_file(shot, std::string(keep) + "/launcher-progress.png", fs::copy_options::overwrite_existing);
  }

  // A second launcher meanwhile: ends with 0 at once and starts nothing.
  EXPECT_EQ(RunLauncher(root.Command("second", display.display())), 0);
  EXPECT_NE(root.Log().find("app has already launched, return"), std::string::npos);
  EXPECT_TRUE(root.Records("larkspan-ui").empty());

  ASSERT_EQ(write(fifo, bytes.data() + head, bytes.size() - head), static_cast<ssize_t>(bytes.size() - head));
  close(fifo);
  int status = 0;
  ASSERT_TRUE(first.WaitWithin(kCeilingMs, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(root.path("launcher.out"));
  ASSERT_TRUE(BsdtarExtract(tar, root.path("bsdtar")));
  EXPECT_EQ(DiffTrees(root.app(), root.path("bsdtar")), "");
  ASSERT_TRUE(WaitFor([&] { return !root.Records("larkspan-ui").empty(); }));
  EXPECT_NE(root.Records("larkspan-ui")[0].find("\"args\":[]"), std::string::npos);
}

// The permission bits of `path` (links not followed), or -1.
int ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Under umask 000, the widest, the per-user base, its log folder and the
// program folder the launcher unpacks into are the user's alone, made so
// or narrowed from what an older release left (0777).
TEST_F(LauncherTest, UnderUmaskZeroThePerUserFoldersAreTheUsersAlone) {
  for (const bool older_release : {false, true}) {
    SCOPED_TRACE(older_release ? "folders an older release left 0777" : "a fresh base");
    LauncherRoot root;
    ASSERT_TRUE(root.Install(4421, LauncherRoot::PackageOf(4421)));
    if (older_release) {
      for (const std::string& folder : {root.base(), root.base() + "/log", root.app()}) {
        fs::create_directories(folder);
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
      }
    }
    const mode_t old_umask = umask(0);
    const int code = RunLauncher(root.Command(""));
    umask(old_umask);
    ASSERT_EQ(code, 0) << ReadFileBytes(root.path("launcher.out"));
    for (const std::string& folder : {root.base(), root.base() + "/log", root.app()}) {
      SCOPED_TRACE(folder);
      EXPECT_EQ(ModeOf(folder), 0700);
    }
    ASSERT_TRUE(WaitFor([&] { return !root.Records("larkspan-ui").empty(); }));
  }
}

// Another user put her own program folder into a base that an older
// release left open (0777): the launcher refuses the base with a line
// naming it and a box, unpacks nothing and starts none of her programs,
// which would run as the user.
TEST_F(LauncherTest, AProgramFolderAnotherUserPutIntoAnOpenBaseIsNeverStarted) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's commands need root");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LauncherRoot root;
  ASSERT_TRUE(root.Install(4421, LauncherRoot::PackageOf(4421)));
  fs::create_directories(root.base());
  ASSERT_EQ(chmod(root.base().c_str(), 0777), 0);
  fs::copy_file(LARKSPAN_FAKE_PROGRAM, root.base() + "/program");
  ASSERT_EQ(chmod((root.base() + "/program").c_str(), 0755), 0);
  WriteFileBytes(root.base() + "/INFO", Info(4421));
  {
    larkspan::testing::WayIn base(root.base());
    ASSERT_TRUE(base.ok());
    std::string out;
    ASSERT_EQ(larkspan::testing::RunAsAnotherUser("cd " + base.path() +
                                                      " && mkdir -p Larkspan.app/bin && cp INFO Larkspan.app/INFO &&"
                                                      " cp program Larkspan.app/bin/larkspan-ui && rm program INFO",
                                                  &out),
              0)
        << out;
  }
  const std::set<std::string> hers = ListTree(root.app());
  ChildProcess launcher;
  ASSERT_TRUE(launcher.Start(root.Command("")));
  const std::string line = "refused the per-user folders: '" + root.app() + "': owned by uid " +
                           std::to_string(larkspan::testing::kAnotherUserUid);
  ASSERT_TRUE(WaitFor([&] { return ReadFileBytes(root.path("launcher.out")).find(line) != std::string::npos; }))
      << ReadFileBytes(root.path("launcher.out"));
  // The box waits for a click that no one gives offscreen.
  ASSERT_TRUE(launcher.Signal(SIGTERM));
  int status = 0;
  ASSERT_TRUE(launcher.WaitWithin(kCeilingMs, &status));
  EXPECT_TRUE(root.Records("larkspan-ui").empty()) << "her program ran";
  EXPECT_EQ(ListTree(root.app()), hers);
}

}  // namespace
