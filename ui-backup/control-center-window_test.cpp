// The control center of the real larkspan-ui on an Xvfb display of the
// test's own, met as a person meets it: opened by a second program start,
// measured by xwininfo, clicked and typed at with xdotool, photographed
// with ImageMagick's import. End to end, the program starts the real
// engine, which backs some 200 files under the build tree up to the
// stand-in NAS (trusted through the user's CA folder, its receiving
// throttled so that transfers and a speed show on loopback); the pages are
// read back from the program's log, the history with sqlite3, the engine's
// requests from its log. The program, and so the engine it starts, runs
// without the capabilities that let root pass permission bits, so that a
// file of mode 000 is unreadable to it as to any user.
//
// Screenshots go to the test's folder, and to $KIT_KEEP_SCREENSHOTS
// when it is set (with the logs of the backup in its "logs" folder).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/channel/channel.h"
#include "lib/connection-info.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/peers.h"
#include "lib/testing/xvfb-display.h"
#include "libui/protocol-ui.h"
#include "ui-backup/testing/linked-connection.h"
#include "ui-backup/testing/ui-root.h"
#include "ui-backup/testing/x-screen.h"

namespace {

namespace fs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::EngineHarness;
using larkspan::testing::WriteFileBytes;
using ui_testing::Quote;
using ui_testing::Screen;
using ui_testing::Size;
using ui_testing::UiProcess;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

// A first backup of a few MiB through the throttle, on a loaded machine;
// guards against a hang only.
constexpr int kBackupCeilingMs = 240000;

std::string Run(const std::string& command, int* status = nullptr) {
  return platform::testing::RunAndCapture(command, status);
}

// The level file the program (and the engine it starts) reads: the status
// pages, the update check and every engine request are logged.
void WriteLevels(const UiRoot& root) {
  WriteFileBytes(root.app() + "/log_template/syncfolder_c.debug",
                 "ui_mgr_debug=7\nclient_debug=7\nmain_status_debug=7\nauto_updater=7\ndaemon_mgr_debug=7\n");
}

// The update checks the program logged: an updater started (none is in
// the root, so each fails at once) or none to start.
size_t UpdateChecks(const UiRoot& root) {
  return root.CountInLog("Start auto updater.") + root.CountInLog("Empty server list, skip update check.");
}

// The program's log lines of the status pages, in order.
std::vector<std::string> Pages(const UiRoot& root) {
  std::vector<std::string> pages;
  const std::string log = root.Log();
  static const std::string kMark = "status page: ";
  for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
    const size_t start = at + kMark.size();
    pages.push_back(log.substr(start, log.find('\n', start) - start));
  }
  return pages;
}

// The index of the first page at or after `from` that matches `pattern`,
// or -1.
int FindPage(const std::vector<std::string>& pages, const std::string& pattern, int from = 0) {
  const std::regex re(pattern);
  for (int i = from; i < static_cast<int>(pages.size()); ++i) {
    if (std::regex_search(pages[i], re)) return i;
  }
  return -1;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  return all;
}

// The last `count` lines of `text`, for a failure's report.
std::string LastLines(const std::string& text, int count) {
  size_t at = text.size();
  for (int n = 0; n <= count && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

std::string Sqlite(const std::string& file, const std::string& sql) {
  return Run("sqlite3 -cmd '.timeout 20000' " + Quote(file) + " " + Quote(sql));
}

// The linked connection through `port` with one upload task of `local` in
// the root's system database. The task's id, or 0.
uint64_t StoreBackup(const UiRoot& root, const EngineE2E& nas, int port, const std::string& local) {
  return ui_testing::StoreUploadTask(root, nas, port, local, "test-computer");
}

// One stored connection to a port where nobody listens: the services, and
// so the engine, start, and the control center opens.
bool StoreDeadConnection(const UiRoot& root) {
  fs::create_directories(root.data("db"));
  if (SystemDB::initialize(ustring(root.data("db/sys.sqlite"))) != 0) return false;
  ConnectionInfo info;
  info.server_name = ustring("127.0.0.1:9");
  info.server_ip = ustring("127.0.0.1");
  info.server_port = 9;
  info.username = ustring("user");
  info.computer_name = ustring("test-computer");
  const bool stored = SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) == 0 &&
                      SystemDB::setLinkByConnection(info.conn_id, 1) == 0;
  SystemDB::deinitialize();
  return stored;
}

// A free loopback port now (the kernel's pick), or 0.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// The way to the stand-in: socat forwarding 127.0.0.1:port to it, so that
// the test can take the server off the network and put it back, its
// sessions intact.
class Route {
 public:
  Route(int port, int nas_port) : port_(port), nas_port_(nas_port) {}
  bool Up() {
    relay_ = std::make_unique<platform::testing::ChildProcess>();
    if (!relay_->Start("socat TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork TCP:127.0.0.1:" +
                       std::to_string(nas_port_))) {
      return false;
    }
    return WaitFor([&] { return Accepts(port_); });
  }
  // Connections are refused from now on (those open stay with their own
  // socat until they close).
  void Down() { relay_.reset(); }
  int port() const { return port_; }

 private:
  const int port_;
  const int nas_port_;
  std::unique_ptr<platform::testing::ChildProcess> relay_;
};

// `count` files below `folder`, the first large enough that its upload
// spans several status replies at the stand-in's throttle.
void MakeFiles(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string sub = folder + "/d" + std::to_string(i % 8);
    fs::create_directories(sub);
    // A large file outgrows what the sockets' buffers take at once (a few
    // MiB on loopback), so that its progress shows the stand-in's rate.
    const size_t size = i == 0 ? (16u << 20) : 2048u + static_cast<size_t>(i);
    char name[32];
    std::snprintf(name, sizeof name, "/file-%03d.txt", i);
    WriteFileBytes(sub + name, std::string(size, static_cast<char>('a' + i % 26)));
  }
}

class ControlCenterWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* peer : {"Xvfb", "xdotool", "xwininfo", "xrdb", "import", "sqlite3", "socat"}) {
      LARKSPAN_REQUIRE_PROGRAM(peer);
    }
    if (geteuid() == 0) LARKSPAN_REQUIRE_PROGRAM("setpriv");
    ASSERT_TRUE(display_.Start());
    screen_ = std::make_unique<Screen>(display_.display());
  }

  larkspan::testing::XvfbDisplay display_;
  std::unique_ptr<Screen> screen_;
};

// At 120 DPI every length grows by 1.25, truncated: 775 x 243 collapsed,
// 775 x 525 after a click on the header (at its scaled place), back after
// another; Escape hides the window.
TEST_F(ControlCenterWindowTest, TheWindowScalesWithTheDisplaysDpi) {
  ASSERT_TRUE(screen_->SetXftDpi(120));
  UiRoot root("control-center-dpi", {"larkspan-ui", "larkspan-daemon"});
  WriteLevels(root);
  LinkImages(root);
  ASSERT_TRUE(StoreDeadConnection(root));
  UiProcess ui;
  ASSERT_TRUE(StartUnprivileged(root, *screen_, &ui));
  const std::string id = OpenControlCenter(root, *screen_);
  ASSERT_FALSE(id.empty()) << root.Log();
  EXPECT_EQ(screen_->SizeOf(id), (Size{775, 243}));
  screen_->Shot(id, root.root(), "control-center-120dpi");
  // The header's arrow lies at (20, 154) + (14, 14) of the 96-DPI design.
  screen_->Click(id, static_cast<int>(34 * 1.25), static_cast<int>(168 * 1.25));
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(id) == Size{775, 525}; })) << screen_->SizeOf(id);
  screen_->Shot(id, root.root(), "control-center-120dpi-expanded");
  screen_->Click(id, static_cast<int>(34 * 1.25), static_cast<int>(168 * 1.25));
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(id) == Size{775, 243}; })) << screen_->SizeOf(id);
  screen_->Keys(id, "Escape");
  EXPECT_TRUE(WaitFor([&] { return !screen_->Mapped(id); })) << screen_->Info(id);
  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

// The whole chain at 96 DPI, with the real engine and the stand-in NAS.
TEST_F(ControlCenterWindowTest, ABackupWithTheRealEngineGoesThroughThePages) {
  ASSERT_TRUE(screen_->SetXftDpi(96));
  UiRoot root("control-center", {"larkspan-ui", "larkspan-daemon"});
  // The program's and the engine's logs go beside the kept screenshots.
  struct KeepLogs {
    const UiRoot& root;
    ~KeepLogs() {
      const char* keep = std::getenv("KIT_KEEP_SCREENSHOTS");
      if (keep == nullptr) return;
      std::error_code ec;
      fs::remove_all(fs::path(keep) / "logs", ec);
      fs::copy(root.path("log"), fs::path(keep) / "logs", fs::copy_options::recursive, ec);
    }
  } keep_logs{root};
  WriteLevels(root);
  LinkImages(root);
  EngineE2E nas(root.path("nas-side"));
  ASSERT_TRUE(nas.StartNas());
  // The user's CA folder, from which the program exports the bundle the
  // engine verifies the stand-in with.
  const std::string ca = root.home() + "/.config/LarkspanBackup/certificates/CA";
  fs::create_directories(ca);
  fs::copy_file(nas.nas_data() + "/cert.pem", ca + "/standin.pem");
  const std::string local = nas.Local("docs");
  constexpr int kFiles = 200;
  MakeFiles(local, kFiles);
  Route route(FreePort(), nas.nas_port());
  ASSERT_TRUE(route.Up());
  const uint64_t task = StoreBackup(root, nas, route.port(), local);
  ASSERT_NE(task, 0u);

  // The server cannot be reached when the program starts: once the engine
  // has had no channel open for the registry's hold-off, the page says
  // so; then the server is back, its sessions intact.
  nas.Faults("receive_bytes_per_second=2097152\n");
  route.Down();
  UiProcess ui;
  ASSERT_TRUE(StartUnprivileged(root, *screen_, &ui));
  const std::string id = OpenControlCenter(root, *screen_);
  ASSERT_FALSE(id.empty()) << root.Log();
  EXPECT_EQ(screen_->SizeOf(id), (Size{620, 195}));
  // The pages so far and the end of both logs, for a wait that fails.
  auto report = [&] {
    return Joined(Pages(root)) + "\nThe program's log, its end:\n" + LastLines(root.Log(), 150) +
           "\nThe engine's log, its end:\n" +
           LastLines(larkspan::testing::EngineHarness::ReadUtf16File(root.path("log/daemon.log")), 150);
  };
  ASSERT_TRUE(WaitFor([&] { return FindPage(Pages(root), "^Connecting \\| Last uploaded:") >= 0; }, 120000))
      << report();
  screen_->Shot(id, root.root(), "page-connecting");
  ASSERT_TRUE(route.Up());

  // Backing up: the count, a speed and a file name.
  const std::string kBackingUp = "^Backing up\\.\\.\\. \\| Processing \\d+ file\\(s\\)\\.\\.\\.\\(.+/s\\) Backing up \\S+";
  ASSERT_TRUE(WaitFor([&] { return FindPage(Pages(root), kBackingUp) >= 0; }, kBackupCeilingMs)) << report();
  screen_->Shot(id, root.root(), "page-backing-up");
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::vector<std::string> pages = Pages(root);
        return FindPage(pages, "^Backup completed\\.", FindPage(pages, kBackingUp)) >= 0;
      },
      kBackupCeilingMs))
      << report();
  {
    const std::vector<std::string> pages = Pages(root);
    const int connecting = FindPage(pages, "^Connecting \\| Last uploaded:");
    const int backing_up = FindPage(pages, kBackingUp);
    const int completed = FindPage(pages, "^Backup completed\\. \\| Last uploaded: \\d{4}-\\d\\d-\\d\\d", backing_up);
    EXPECT_GE(connecting, 0) << Joined(pages);
    EXPECT_LT(connecting, backing_up) << Joined(pages);
    EXPECT_GT(completed, backing_up) << Joined(pages);
    EXPECT_EQ(FindPage(pages, "^Error"), -1) << Joined(pages);
  }
  screen_->Shot(id, root.root(), "page-up-to-date");
  EXPECT_EQ(nas.DiffWithExport("docs"), "");

  // The history keeps the newest rows only (its rotate count is 50): the
  // test's files, and any of its folders whose upload ended among the last.
  const std::string history = root.data("db/history.sqlite");
  EXPECT_TRUE(WaitFor([&] { return Sqlite(history, "SELECT count(*) FROM history_table;") == "51\n"; }))
      << Sqlite(history, "SELECT count(*) FROM history_table;");
  EXPECT_EQ(Sqlite(history, "SELECT max(id) - min(id) FROM history_table;"), "50\n");
  EXPECT_EQ(Sqlite(history, "SELECT * FROM history_table WHERE NOT (is_dir = 0 AND path LIKE '" + local +
                                "/d_/file-___.txt') AND NOT (is_dir = 1 AND path LIKE '" + local + "/d_');"),
            "");

  // The header opens the recent activity and closes it again.
  screen_->Click(id, 34, 168);
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(id) == Size{620, 420}; })) << screen_->SizeOf(id);
  screen_->Shot(id, root.root(), "page-up-to-date-expanded");
  screen_->Click(id, 34, 168);
  EXPECT_TRUE(WaitFor([&] { return screen_->SizeOf(id) == Size{620, 195}; })) << screen_->SizeOf(id);

  // Pause from the keyboard: the header took the focus with the clicks
  // (its arrow takes none), and the Pause button comes before it in the
  // focus chain; then Resume on the same button.
  const int before_pause = static_cast<int>(Pages(root).size());
  screen_->Keys(id, "shift+Tab space");
  ASSERT_TRUE(WaitFor([&] { return FindPage(Pages(root), "^Paused \\|", before_pause) >= 0; }))
      << Joined(Pages(root));
  screen_->Shot(id, root.root(), "page-paused");
  const int before_resume = static_cast<int>(Pages(root).size());
  screen_->Keys(id, "space");
  ASSERT_TRUE(WaitFor([&] { return FindPage(Pages(root), "^Backup completed\\.", before_resume) >= 0; }))
      << Joined(Pages(root));

  // F7: an update check; F8: one "dump_event" for the one task. (The
  // first daily check, a minute after the services start, may come too.)
  const size_t checks = UpdateChecks(root);
  const size_t dumps = root.EngineRequests("dump_event");
  screen_->Keys(id, "F7");
  EXPECT_TRUE(WaitFor([&] { return UpdateChecks(root) >= checks + 1; })) << root.Log();
  screen_->Keys(id, "F8");
  EXPECT_TRUE(WaitFor([&] { return root.EngineRequests("dump_event") == dumps + 1; }));
  screen_->Keys(id, "a Left Down");

  // A file nobody may read: the error page names it.
  {
    const int fd = ::open((local + "/d0/secret <&> notes.txt").c_str(), O_CREAT | O_WRONLY | O_EXCL, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "hidden", 6), 6);
    ::close(fd);
  }
  EXPECT_TRUE(WaitFor(
      [&] {
        return FindPage(Pages(root),
                        "^Error \\| Failed to back up secret <&> notes\\.txt due to ") >= 0;
      },
      kBackupCeilingMs))
      << Joined(Pages(root));
  screen_->Shot(id, root.root(), "page-error");

  // Escape hides the window; the program goes on.
  screen_->Keys(id, "Escape");
  EXPECT_TRUE(WaitFor([&] { return !screen_->Mapped(id); })) << screen_->Info(id);
  EXPECT_TRUE(ui.Running());
  EXPECT_LE(UpdateChecks(root), checks + 2) << "a key besides F7 asked for a check";
  ASSERT_TRUE(ui.Signal(SIGTERM));
  EXPECT_EQ(ui.WaitExit(), 0) << root.Log();
}

}  // namespace
