// The real larkspan-ui started in roots of the test's own on an X display
// of the test's own: one instance per user and data root, "ui.pid", the
// stale companions, the relay program, the history's rotate count and the
// box of a failed data upgrade.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "gui-data/testing/release-fixtures.h"
#include "gui-data/testing/sqlite-fixtures.h"
#include "lib/platform/child-process.h"
#include "lib/testing/another-user.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using larkspan::testing::kXdotool;

using larkspan::testing::EngineHarness;
using larkspan::testing::WriteFileBytes;
using ui_testing::Exists;
using ui_testing::FileText;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

constexpr char kEventLoop[] = "event loop running";

std::string PidLine(pid_t pid) { return "pid=\"" + std::to_string(pid) + "\"\n"; }

// Whether `child` has ended (it is reaped here).
bool HasEnded(platform::testing::ChildProcess* child) {
  int status = 0;
  return child->WaitWithin(0, &status);
}

// A process's command line, one entry per argument.
std::vector<std::string> CommandLine(pid_t pid) {
  const std::string raw = FileText("/proc/" + std::to_string(pid) + "/cmdline");
  std::vector<std::string> args;
  std::string arg;
  for (char c : raw) {
    if (c == '\0') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg.push_back(c);
    }
  }
  return args;
}

// The first line of a pid file as a number, 0 when there is none.
pid_t PidIn(const std::string& path) {
  const std::string text = FileText(path);
  return text.empty() ? 0 : static_cast<pid_t>(std::strtol(text.c_str(), nullptr, 10));
}

class LarkspanUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PROGRAM("Xvfb");
    ASSERT_TRUE(display_.Start());
  }

  // Starts the program in `root` and waits until its event loop runs.
  void StartToEventLoop(const UiRoot& root, UiProcess* ui, size_t earlier_starts = 0) {
    ASSERT_TRUE(ui->Start(root, display_.display()));
    ASSERT_TRUE(WaitFor([&] { return root.CountInLog(kEventLoop) > earlier_starts; })) << root.Log();
  }

  larkspan::testing::XvfbDisplay display_;
};

TEST_F(LarkspanUiTest, OneInstancePerDataRootAndTheSecondStartIsHeard) {
  UiRoot root;
  UiProcess first;
  StartToEventLoop(root, &first);
  // No stored connection: the wizard is up.
  LARKSPAN_REQUIRE_PROGRAM("xdotool");
  EXPECT_FALSE(platform::testing::RunAndCapture("DISPLAY=" + display_.display() +
                                                " " + kXdotool + "search --sync --onlyvisible --name "
                                                "'Larkspan Backup'")
                   .empty());

  // A second start hands "larkspan" to the first and ends with 0, without
  // touching the first's pid file.
  UiProcess second;
  ASSERT_TRUE(second.Start(root, display_.display()));
  EXPECT_EQ(second.WaitExit(), 0);
  EXPECT_TRUE(root.WaitForLog("message from a second start: 'larkspan'"));
  EXPECT_EQ(FileText(root.path("ui.pid")), PidLine(first.pid()));
  EXPECT_TRUE(first.Running());

  // Another data root has an instance of its own beside it.
  UiRoot other("ui-root-other");
  UiProcess beside;
  StartToEventLoop(other, &beside);
  EXPECT_EQ(FileText(other.path("ui.pid")), PidLine(beside.pid()));
  EXPECT_EQ(root.CountInLog("message from a second start"), 1u);

  // After kill -9 the lock and the socket are stale: the next start is first.
  ASSERT_TRUE(first.Signal(SIGKILL));
  EXPECT_EQ(first.WaitExit(), -1);
  UiProcess next;
  StartToEventLoop(root, &next, /*earlier_starts=*/1);
  EXPECT_EQ(FileText(root.path("ui.pid")), PidLine(next.pid()));
  // ... and it hears the start after it.
  UiProcess after;
  ASSERT_TRUE(after.Start(root, display_.display()));
  EXPECT_EQ(after.WaitExit(), 0);
  EXPECT_TRUE(WaitFor([&] { return root.CountInLog("message from a second start") == 2; }));
}

// The windows are drawn without OpenGL: the X platform's GL integrations
// and the driver they would bring (Mesa's) are never loaded, not even once
// the wizard shows. (Qt's GUI library links the GL dispatch libraries
// themselves, libGL and libGLX.)
TEST_F(LarkspanUiTest, TheWizardShowsWithoutLoadingOpenGl) {
  LARKSPAN_REQUIRE_PROGRAM("xdotool");
  UiRoot root;
  UiProcess ui;
  StartToEventLoop(root, &ui);
  ASSERT_FALSE(platform::testing::RunAndCapture("DISPLAY=" + display_.display() + " " + kXdotool +
                                                "search --sync --onlyvisible --name 'Larkspan Backup'")
                   .empty());
  const std::string maps = FileText("/proc/" + std::to_string(ui.pid()) + "/maps");
  ASSERT_NE(maps.find("libQt5Widgets"), std::string::npos);
  for (const char* library : {"libqxcb-glx-integration", "libqxcb-egl-integration", "libGLX_mesa", "_dri.so"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library;
  }
  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

TEST_F(LarkspanUiTest, UiPidHoldsOurIdWhileRunningAndGoesAtExit) {
  UiRoot root;
  {
    UiProcess ui;
    StartToEventLoop(root, &ui);
    EXPECT_EQ(FileText(root.path("ui.pid")), PidLine(ui.pid()));
    struct stat st {};
    ASSERT_EQ(stat(root.path("ui.pid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0);
    EXPECT_FALSE(Exists(root.path("ui.pid")));
  }
  {
    // A file that a newer instance wrote (a restart) is left to it.
    UiProcess ui;
    StartToEventLoop(root, &ui, 1);
    WriteFileBytes(root.path("ui.pid"), PidLine(999999));
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0);
    EXPECT_EQ(FileText(root.path("ui.pid")), PidLine(999999));
  }
}

TEST_F(LarkspanUiTest, AnUnreadableSystemDatabaseEndsWithMinusOneAndNoPidFile) {
  LARKSPAN_REQUIRE_PROGRAM("xdotool");
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    std::function<void(const std::string& db)> make;
    const char* line;  // logged before the box
    const char* keys;  // what ends the program from the box
  };
  const Case kCases[] = {
      {"not a database: the upgrade fails and the user quits",
       [](const std::string& db) { WriteFileBytes(db, std::string(4096, 'x')); }, "###### Update Failed. ######",
       "Tab Return"},
      {"a connection table the program cannot read",
       [](const std::string& db) {
         upgrade_testing::MakeSystemDb(db, "22");
         (void)upgrade_testing::Sqlite(db, "DROP TABLE connection_table;\nCREATE TABLE connection_table(id);\n");
       },
       "Failed to get all connection entry", "Return"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A display of each start's own (see the next test).
    larkspan::testing::XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    UiRoot root;
    std::filesystem::create_directories(root.data("db"));
    c.make(root.data("db/sys.sqlite"));
    const std::string bytes = FileText(root.data("db/sys.sqlite"));
    UiProcess ui;
    ASSERT_TRUE(ui.Start(root, display.display()));
    ASSERT_TRUE(root.WaitForLog(c.line)) << root.Log();
    EXPECT_EQ(FileText(root.path("ui.pid")), PidLine(ui.pid()));
    // The box has no parent: a modal box the test answers. Each try is
    // bounded: a search that waits for a window that is not there yet
    // would otherwise wait for ever.
    const std::string answer = "DISPLAY=" + display.display() +
                               " timeout 5 xdotool search --sync --onlyvisible --name 'Larkspan Backup' windowfocus"
                               " --sync key --clearmodifiers " +
                               c.keys;
    int code = -1;
    for (int i = 0; i < 50 && code == -1; ++i) {
      (void)platform::testing::RunAndCapture(answer);
      code = ui.WaitExit(400);
    }
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(Exists(root.path("ui.pid")));
    EXPECT_EQ(FileText(root.data("db/sys.sqlite")), bytes) << "the database was touched";
    EXPECT_FALSE(Exists(root.data("db/sys.sqlite.broken")));
  }
}

// Data the upgrade cannot take (release 13 in the current layout, which
// only the legacy stages could have written): the upgrade fails before any
// database opens, and the box lets the user set the data aside and go on
// (to the wizard: nothing is stored then) or quit with the data as it was.
TEST_F(LarkspanUiTest, AFailedUpgradeOffersToSetTheDataAsideOrToQuit) {
  LARKSPAN_REQUIRE_PROGRAM("xdotool");
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  for (const bool go_on : {false, true}) {
    SCOPED_TRACE(go_on ? "Continue" : "Exit");
    // A display of each start's own: after a key typed into one program's
    // box, the next program's box on the same server took a Return that
    // no one typed.
    larkspan::testing::XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    UiRoot root;
    const std::string db = root.data("db/sys.sqlite");
    upgrade_testing::MakeSystemDb(db, "'13'");
    (void)upgrade_testing::Sqlite(db, "INSERT INTO connection_table (server_name, linked) VALUES ('nas', 1);\n"
                                      "INSERT INTO session_table (id, conn_id) VALUES (3, 1);\n");
    std::filesystem::create_directories(root.data("session/3/db"));
    WriteFileBytes(root.data("session/3/db/event-db.sqlite"), "events");
    const std::string bytes = FileText(db);
    UiProcess ui;
    ASSERT_TRUE(ui.Start(root, display.display()));
    ASSERT_TRUE(root.WaitForLog("###### Update Failed. ######")) << root.Log();
    EXPECT_NE(root.Log().find("Update failed: unexpect status of database."), std::string::npos) << root.Log();
    const std::string search = "DISPLAY=" + display.display() +
                               " timeout 5 xdotool search --sync --onlyvisible --name 'Larkspan Backup'";
    // The box comes a little after its log line; on a busy machine more
    // than one bounded search's 5 s.
    ASSERT_TRUE(WaitFor([&] { return !platform::testing::RunAndCapture(search).empty(); }));
    if (const char* pictures = std::getenv("LARKSPAN_SCREENSHOT_DIR")) {
      (void)platform::testing::RunAndCapture("DISPLAY=" + display.display() + " import -window root " +
                                             ui_testing::Quote(std::string(pictures) + "/failed-upgrade-box-" +
                                                               (go_on ? "continue" : "exit") + ".png"));
    }
    // Continue has the focus; Exit is next.
    const std::string answer = search + " windowfocus --sync key --clearmodifiers " + (go_on ? "Return" : "Tab Return");
    const char* const chosen = go_on ? "User click continue btn" : "User click exit btn";
    bool answered = false;
    for (int i = 0; i < 10 && !answered; ++i) {
      (void)platform::testing::RunAndCapture(answer);
      answered = root.WaitForLog(chosen, 3000);
    }
    ASSERT_TRUE(answered) << root.Log();
    if (go_on) {
      ASSERT_TRUE(root.WaitForLog(kEventLoop)) << root.Log();
      EXPECT_EQ(FileText(root.data("db/sys.sqlite.broken")), bytes);
      EXPECT_EQ(FileText(root.data("session.broken/3/db/event-db.sqlite")), "events");
      EXPECT_EQ(upgrade_testing::First(db, "SELECT count(*) FROM connection_table;"), "0");
      ASSERT_TRUE(ui.Signal(SIGTERM));
      EXPECT_EQ(ui.WaitExit(), 0);
    } else {
      EXPECT_EQ(ui.WaitExit(), 255);
      EXPECT_EQ(FileText(db), bytes);
      EXPECT_EQ(FileText(root.data("session/3/db/event-db.sqlite")), "events");
      EXPECT_FALSE(Exists(root.data("db/sys.sqlite.broken")));
    }
  }
}

// Data that release 14 left: the start brings it to 22 before any database
// opens (the program's database layer reads only the current layout),
// drops the task the engine did not run with its folder, and goes on to
// its event loop with the task that stays.
TEST_F(LarkspanUiTest, AReleaseFourteenRootIsBroughtForwardBeforeTheDatabasesOpen) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  UiRoot root;
  const std::string db = root.data("db/sys.sqlite");
  std::filesystem::create_directories(root.data("db"));
  (void)upgrade_testing::Sqlite(db, upgrade_testing::SystemDbSql(14) +
                                        "INSERT INTO connection_table (id, server_name, linked) VALUES (1, 'nas', 0);\n"
                                        "INSERT INTO session_table (id, conn_id, share_name, sync_folder, attribute) "
                                        "VALUES (3, 1, 'home', '" + root.path("docs") + "', 2), "
                                        "(7, 1, 'video', '" + root.path("video") + "', 16);\n");
  for (const char* id : {"3", "7"}) {
    std::filesystem::create_directories(root.data("session/") + id + "/sign/00");
    std::filesystem::create_directories(root.data("session/") + id + "/conf");
    WriteFileBytes(root.data("session/") + id + "/conf/blacklist.filter", "[File]\nblack_ext = \"tmp\"\n");
  }
  UiProcess ui;
  StartToEventLoop(root, &ui);
  EXPECT_EQ(root.CountInLog("###### Update Failed. ######"), 0u) << root.Log();
  // The running program writes the database now and then: the reads wait.
  EXPECT_EQ(upgrade_testing::First(db, ".timeout 20000\nSELECT value FROM system_table WHERE key = 'release_version';"),
            "22");
  EXPECT_EQ(upgrade_testing::First(db, ".timeout 20000\nSELECT group_concat(id) FROM session_table;"), "3");
  EXPECT_FALSE(Exists(root.data("session/3/sign")));
  EXPECT_FALSE(Exists(root.data("session/7")));
  EXPECT_NE(FileText(root.data("session/3/conf/blacklist.filter")).find("black_prefix = \".\""), std::string::npos);
  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0);
}

TEST_F(LarkspanUiTest, OnlyOurOwnStaleEngineIsEnded) {
  UiRoot root;
  const std::string daemon_pid = root.path("daemon.pid");
  const std::string relay_pid = root.path("larkspan-connect.pid");

  // Texts that name no process change nothing; nor does an id that now
  // belongs to another program of the user.
  platform::testing::ChildProcess stranger;
  ASSERT_TRUE(stranger.Start("/bin/sleep 600"));
  const std::string stranger_line = std::to_string(stranger.pid()) + "\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case kCases[] = {
      {"zero", "0\n"}, {"minus one", "-1\n"}, {"text", "abc\n"}, {"empty", ""}, {"another program", stranger_line},
  };
  size_t starts = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(daemon_pid, c.text);
    UiProcess ui;
    StartToEventLoop(root, &ui, starts++);
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0);
    EXPECT_EQ(FileText(daemon_pid), c.text);
    EXPECT_EQ(kill(stranger.pid(), 0), 0) << "the other program was signalled";
  }

  // A stale engine of this root (killed GUI, kill -9 leaves its pid file)
  // is gone before the new "ui.pid" exists; the engine of another root,
  // named in the same file, is not.
  for (const bool same_root : {false, true}) {
    SCOPED_TRACE(same_root ? "this root's engine" : "another root's engine");
    UiRoot other("ui-root-engine");
    EngineHarness harness(other.root());
    ASSERT_GT(harness.StartGui(), 0);
    harness.WriteConfig("pid_file_path=" + other.path("stale.pid") + "\n");
    platform::testing::ChildProcess engine;
    const std::string program = same_root ? root.bin("larkspan-daemon") : other.bin("larkspan-daemon");
    ASSERT_TRUE(engine.Start(ui_testing::Quote(program) + " " + ui_testing::Quote(harness.conf_path()) + " " +
                             std::to_string(harness.ui_port()) + " >/dev/null 2>&1"));
    ASSERT_GT(harness.WaitForDaemonPort(), 0);
    WriteFileBytes(daemon_pid, std::to_string(engine.pid()) + "\n");
    std::filesystem::remove(root.path("ui.pid"));
    UiProcess ui;
    ASSERT_TRUE(ui.Start(root, display_.display()));
    ASSERT_TRUE(WaitFor([&] { return Exists(root.path("ui.pid")); }));
    EXPECT_EQ(HasEnded(&engine), same_root);
    ASSERT_TRUE(WaitFor([&] { return root.CountInLog(kEventLoop) > starts; }));
    ++starts;
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0);
  }
  (void)relay_pid;
}

// The process's start on the realtime clock, to the clock tick: its
// start in ticks since boot (/proc/PID/stat, field 22), moved by the
// current distance between the two clocks.
double StartedAt(pid_t pid) {
  const std::string all = FileText("/proc/" + std::to_string(pid) + "/stat");
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  // Field 22 is the 20th after the command's name.
  for (int i = 0; i < 20; ++i) fields >> field;
  timespec real{}, boot{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const double offset = (real.tv_sec - boot.tv_sec) + (real.tv_nsec - boot.tv_nsec) / 1e9;
  return offset + std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST_F(LarkspanUiTest, TheRelayRunsInTheRootWithItsSixArgumentsAndEndsWithTheProgram) {
  UiRoot root;
  // A relay that an earlier run left behind is ended first.
  std::filesystem::create_directories(root.path("log"));
  std::filesystem::create_directories(root.data("config"));
  platform::testing::ChildProcess stale;
  ASSERT_TRUE(stale.Start("cd " + ui_testing::Quote(root.root()) + " && exec " +
                              ui_testing::Quote(root.bin("larkspan-connect")) +
                              " --log_folder log --info_folder . --log_level x >/dev/null 2>&1",
                          /*replace_shell=*/false));
  ASSERT_TRUE(WaitFor([&] { return PidIn(root.path("larkspan-connect.pid")) == stale.pid(); }));

  UiProcess ui;
  StartToEventLoop(root, &ui);
  EXPECT_TRUE(HasEnded(&stale));
  EXPECT_TRUE(root.WaitForLog("Killed old punch daemon"));
  pid_t relay = 0;
  ASSERT_TRUE(WaitFor([&] {
    relay = PidIn(root.path("larkspan-connect.pid"));
    return relay > 0 && relay != stale.pid() && CommandLine(relay).size() == 7;
  })) << root.Log();
  const std::vector<std::string> want = {root.bin("larkspan-connect"), "--log_folder", "log", "--info_folder", ".",
                                         "--log_level", "Larkspan.app/log_template/syncfolder_c.debug"};
  EXPECT_EQ(CommandLine(relay), want);
  ASSERT_TRUE(WaitFor([&] { return Exists(root.data("config/larkspan-connect.port")); }));
  // The program's way of hearing SIGTERM blocks nothing that the children
  // it starts from its main thread would inherit.
  const std::string status = FileText("/proc/" + std::to_string(ui.pid()) + "/status");
  const size_t blocked = status.find("SigBlk:");
  ASSERT_NE(blocked, std::string::npos);
  const unsigned long long mask = std::stoull(status.substr(blocked + 7), nullptr, 16);
  EXPECT_EQ(mask & ((1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1))), 0u) << status;
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(relay) + "/cwd").string(),
            std::filesystem::canonical(root.root()).string());
  // The CA bundle was written before the relay started.
  ASSERT_TRUE(Exists(root.data("certs.pem")));
  const auto written = std::filesystem::last_write_time(root.data("certs.pem"));
  const double written_s = std::chrono::duration<double>(
      std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
  EXPECT_LE(written_s, StartedAt(relay) + 0.011);

  // The relay is the program's child: it goes when the program ends.
  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0);
  EXPECT_TRUE(WaitFor([&] { return kill(relay, 0) != 0; }));
  // Asked to stop, not killed: it removed its own pid and port files.
  EXPECT_FALSE(Exists(root.path("larkspan-connect.pid")));
  EXPECT_FALSE(Exists(root.data("config/larkspan-connect.port")));
}

// Killed outright, the program can ask its relay for nothing: the relay
// ends by itself (SIGTERM from the kernel, its orderly shutdown) instead of
// running on with parent 1 until the next start.
TEST_F(LarkspanUiTest, TheRelayEndsByItselfWhenTheProgramIsKilled) {
  UiRoot root;
  UiProcess ui;
  StartToEventLoop(root, &ui);
  pid_t relay = 0;
  ASSERT_TRUE(WaitFor([&] {
    relay = PidIn(root.path("larkspan-connect.pid"));
    return relay > 0 && CommandLine(relay).size() == 7;
  })) << root.Log();
  ASSERT_TRUE(WaitFor([&] { return Exists(root.data("config/larkspan-connect.port")); }));

  ASSERT_TRUE(ui.Signal(SIGKILL));
  EXPECT_EQ(ui.WaitExit(), -1);
  EXPECT_TRUE(WaitFor([&] { return kill(relay, 0) != 0; })) << FileText("/proc/" + std::to_string(relay) + "/status");
  EXPECT_FALSE(Exists(root.path("larkspan-connect.pid")));
  EXPECT_FALSE(Exists(root.data("config/larkspan-connect.port")));
}

TEST_F(LarkspanUiTest, WithoutTheRelayProgramStartUpStillReachesTheEventLoop) {
  UiRoot root("ui-root", {"larkspan-ui", "larkspan-daemon"});
  UiProcess ui;
  StartToEventLoop(root, &ui);
  EXPECT_NE(root.Log().find("punch-daemon does not exist"), std::string::npos);
  EXPECT_NE(root.Log().find("punchd is not correctly initialized (ignore)"), std::string::npos);
}

TEST_F(LarkspanUiTest, TheHistoryKeepsFiftyRowsAfterEveryStart) {
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  UiRoot root;
  const std::string history = root.data("db/history.sqlite");
  const std::vector<std::string> query = {"sqlite3", history,
                                          "SELECT value FROM config_table WHERE key = 'rotate_cnt';"};
  for (size_t start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "fresh database" : "a stored count of 100000");
    if (start == 1) {
      platform::ProgramResult set;
      ASSERT_EQ(platform::RunProgram({"sqlite3", history, "UPDATE config_table SET value = '100000' WHERE key = "
                                                          "'rotate_cnt';"},
                                     "", &set),
                0);
    }
    UiProcess ui;
    StartToEventLoop(root, &ui, start);
    platform::ProgramResult read;
    ASSERT_EQ(platform::RunProgram(query, "", &read), 0);
    EXPECT_EQ(read.out, "50\n");
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0);
  }
}

// The permission bits of `path` (links not followed), or -1.
int ModeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Under umask 000, the widest, every folder of the base is the user's
// alone, made so or narrowed from what an older release left (0777 under
// that umask), and no file in it may be changed by anyone else: the lock
// file, the pictures, the databases, the pid file.
TEST_F(LarkspanUiTest, UnderUmaskZeroEveryFolderOfTheBaseIsTheUsersAlone) {
  const std::vector<std::string> kFolders = {"", "data", "data/db", "data/tmp", "data/config", "data/tmp_images",
                                             "log"};
  for (const bool older_release : {false, true}) {
    SCOPED_TRACE(older_release ? "folders an older release left 0777" : "a fresh base");
    UiRoot root;
    if (older_release) {
      for (const std::string& folder : kFolders) {
        std::filesystem::create_directories(root.path(folder));
        ASSERT_EQ(chmod(root.path(folder).c_str(), 0777), 0);
      }
    }
    UiProcess ui;
    const mode_t old_umask = umask(0);
    const bool started = ui.Start(root, display_.display());
    umask(old_umask);
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitFor([&] { return root.CountInLog(kEventLoop) > 0; })) << root.Log();
    for (const std::string& folder : kFolders) {
      SCOPED_TRACE(folder);
      EXPECT_EQ(ModeOf(root.path(folder)), 0700);
    }
    size_t files = 0;
    bool saw_lock = false;
    for (auto it = std::filesystem::recursive_directory_iterator(root.root());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string path = it->path().string();
      const std::string name = it->path().filename().string();
      // The test's own program tree and home, and what the test writes.
      if (name == "Larkspan.app" || name == "home") {
        it.disable_recursion_pending();
        continue;
      }
      if (name == "ui.out" || !it->is_regular_file()) continue;
      ++files;
      if (name.find(".lock") != std::string::npos) saw_lock = true;
      EXPECT_EQ(ModeOf(path) & 022, 0) << path << " may be changed by others";
      if (name.find(".lock") != std::string::npos || name.find("tmp_") == 0 || name.find(".sqlite") != std::string::npos) {
        EXPECT_EQ(ModeOf(path) & 077, 0) << path;
      }
    }
    EXPECT_TRUE(saw_lock);
    EXPECT_GT(files, 5u);
    ASSERT_TRUE(ui.Signal(SIGTERM));
    EXPECT_EQ(ui.WaitExit(), 0);
  }
}

// Another user had her way with a base that an older release left open
// (0777): whatever she put there (a folder of hers as data/db holding her
// database, which names her NAS and a task over a folder only the user can
// read; her database in the user's data/db; a link of hers as data/tmp,
// where the updater is downloaded) is refused at start with a line naming
// it and a box, and nothing of the base is used: no engine, no pid file,
// her files as she left them.
TEST_F(LarkspanUiTest, WhatAnotherUserPutIntoAnOpenBaseIsRefusedAtStart) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's commands need root");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PROGRAM("xdotool");
  LARKSPAN_REQUIRE_PROGRAM("sqlite3");
  struct Case {
    const char* name;
    const char* script;  // hers, run in the base
    const char* refused;  // below the base
    std::string reason;
  };
  const std::string hers = "owned by uid " + std::to_string(larkspan::testing::kAnotherUserUid);
  const Case kCases[] = {
      {"her folder as data/db with her database",
       "mv data/db data/db.ours && mkdir data/db && cp data/hers.sqlite data/db/sys.sqlite", "data/db",
       hers},
      {"her database in our data/db", "mv data/db/sys.sqlite data/db/ours.sqlite && cp data/hers.sqlite data/db/sys.sqlite",
       "data/db/sys.sqlite", hers},
      {"her link as data/tmp", "mkdir data/her-tmp && rmdir data/tmp && ln -s her-tmp data/tmp", "data/tmp",
       "a symbolic link"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    larkspan::testing::XvfbDisplay display;
    ASSERT_TRUE(display.Start());
    UiRoot root;
    for (const std::string& folder : {"", "data", "data/db", "data/tmp", "log"}) {
      std::filesystem::create_directories(root.path(folder));
      ASSERT_EQ(chmod(root.path(folder).c_str(), 0777), 0);
    }
    upgrade_testing::MakeSystemDb(root.data("db/sys.sqlite"), "22");
    // Her database: her NAS, linked, with a task over a folder of the user's.
    const std::string hers = root.data("hers.sqlite");
    upgrade_testing::MakeSystemDb(hers, "22");
    (void)upgrade_testing::Sqlite(hers, "INSERT INTO connection_table (server_name, linked) VALUES ('her-nas', 1);\n"
                                        "INSERT INTO session_table (id, conn_id, sync_folder) VALUES (3, 1, '" +
                                            root.path("home") + "');\n");
    ASSERT_EQ(chmod(hers.c_str(), 0644), 0);
    const std::string hers_bytes = FileText(hers);
    larkspan::testing::WayIn base(root.root());
    ASSERT_TRUE(base.ok());
    std::string out;
    ASSERT_EQ(larkspan::testing::RunAsAnotherUser("cd " + base.path() + " && " + c.script, &out), 0) << out;

    UiProcess ui;
    ASSERT_TRUE(ui.Start(root, display.display()));
    const std::string line = "'" + root.path(c.refused) + "': " + c.reason;
    ASSERT_TRUE(WaitFor([&] { return FileText(root.path("ui.out")).find(line) != std::string::npos; }))
        << FileText(root.path("ui.out")) << root.Log();
    EXPECT_TRUE(root.WaitForLog("Refused the data folders, another user could have changed them: " + line))
        << root.Log();
    const std::string answer = "DISPLAY=" + display.display() +
                               " timeout 5 xdotool search --sync --onlyvisible --name 'Larkspan Backup' windowfocus"
                               " --sync key --clearmodifiers Return";
    int code = -1;
    for (int i = 0; i < 50 && code == -1; ++i) {
      (void)platform::testing::RunAndCapture(answer);
      code = ui.WaitExit(400);
    }
    EXPECT_EQ(code, 255);
    EXPECT_FALSE(Exists(root.path("ui.pid")));
    EXPECT_FALSE(Exists(root.path("log/daemon.log"))) << "no engine ran";
    EXPECT_EQ(root.CountInLog(kEventLoop), 0u);
    EXPECT_EQ(FileText(hers), hers_bytes);
    if (Exists(root.data("db/sys.sqlite"))) {
      struct stat st {};
      ASSERT_EQ(lstat(root.data("db/sys.sqlite").c_str(), &st), 0);
      if (st.st_uid == larkspan::testing::kAnotherUserUid) {
        EXPECT_EQ(FileText(root.data("db/sys.sqlite")), hers_bytes) << "her copy was changed";
      }
    }
  }
}

// The single-instance socket, with no runtime folder of the session's,
// lives in a folder of the user's own below the shared temporary folder.
// Another user who planted a listener at the name the socket once had in
// the shared folder hears no second start: the first instance listens in
// its own folder all the same and hears it. One who made that folder of
// the user's first, or put a link of hers at its name to a folder of the
// user's (which root's narrowing would have changed), gets nothing sent at
// all, and the folder the link names is left as it was.
TEST_F(LarkspanUiTest, AListenerAnotherUserPlantedHearsNoSecondStart) {
  LARKSPAN_REQUIRE_PEER(geteuid() == 0, "another user's listener needs root");
  LARKSPAN_REQUIRE_PROGRAM("setpriv");
  LARKSPAN_REQUIRE_PROGRAM("socat");
  LARKSPAN_REQUIRE_PROGRAM("sha256sum");
  enum Squat { kNone, kHerFolder, kHerLink };
  struct Case {
    const char* name;
    Squat squat;  // of the folder where ours would be
  };
  const Case kCases[] = {
      {"her socket at the name in the shared folder", kNone},
      {"her folder where ours would be, with her socket in it", kHerFolder},
      {"her link where ours would be, to a folder of the user's", kHerLink},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UiRoot root;
    ASSERT_EQ(chmod(root.home().c_str(), 0755), 0);
    // The shared temporary folder, as /tmp: open to all, sticky.
    larkspan::testing::TempDir shared_tmp("shared-tmp");
    const std::string shared = shared_tmp.path();
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    const std::string real_root = std::filesystem::canonical(root.root()).string();
    std::string hash = platform::testing::RunAndCapture("printf %s " + ui_testing::Quote(real_root) + " | sha256sum");
    hash = hash.substr(0, 16);
    const std::string ours = "larkspan-" + std::to_string(geteuid());
    const std::string name = std::string(c.squat == kHerFolder ? ours + "/" : "") + "larkspan-ui-" + hash;
    larkspan::testing::WayIn way(shared);
    ASSERT_TRUE(way.ok());
    std::string squat;
    if (c.squat == kHerFolder) squat = " && mkdir -m 0777 " + ours;
    if (c.squat == kHerLink) squat = " && ln -s " + ui_testing::Quote(root.home()) + " " + ours;
    std::string out;
    ASSERT_EQ(larkspan::testing::RunAsAnotherUser("cd " + way.path() + " && mkdir -m 0777 hers" + squat, &out), 0)
        << out;
    // A socket anyone may connect to.
    platform::testing::ChildProcess listener;
    ASSERT_TRUE(listener.Start(larkspan::testing::AsAnotherUser() + "socat -u UNIX-LISTEN:" + way.path() + "/" + name +
                               ",fork,perm=0777 OPEN:" + way.path() + "/hers/capture,creat,append"));
    ASSERT_TRUE(WaitFor([&] { return Exists(shared + "/" + name); }));

    const std::string env = "TMPDIR=" + ui_testing::Quote(shared);
    UiProcess first;
    ASSERT_TRUE(first.Start(root, display_.display(), env));
    ASSERT_TRUE(WaitFor([&] { return root.CountInLog(kEventLoop) > 0; })) << root.Log();
    UiProcess second;
    ASSERT_TRUE(second.Start(root, display_.display(), env));
    EXPECT_EQ(second.WaitExit(), 0);
    if (c.squat != kNone) {
      const std::string why = c.squat == kHerFolder ? "owned by uid " + std::to_string(larkspan::testing::kAnotherUserUid)
                                                : std::string("a symbolic link");
      EXPECT_NE(root.Log().find("the socket folder is refused, no second start is heard: '" + shared + "/" + ours +
                                "': " + why),
                std::string::npos)
          << root.Log();
      EXPECT_NE(root.Log().find("the socket folder is refused, nothing is sent"), std::string::npos) << root.Log();
      EXPECT_EQ(root.CountInLog("message from a second start"), 0u);
      EXPECT_EQ(ModeOf(root.home()), 0755) << "the folder her link names was changed";
    } else {
      EXPECT_TRUE(root.WaitForLog("message from a second start: 'larkspan'")) << root.Log();
      EXPECT_EQ(ModeOf(shared + "/" + ours), 0700);
    }
    EXPECT_EQ(FileText(shared + "/hers/capture"), "") << "she heard a second start";
    EXPECT_TRUE(first.Running());
    ASSERT_TRUE(first.Signal(SIGTERM));
    EXPECT_EQ(first.WaitExit(), 0);
  }
}

}  // namespace
