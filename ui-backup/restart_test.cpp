// A restart through the hub: this test process plays the running
// larkspan-ui (the real single-instance object and controller in a root of
// the test's own, its engine started), the hub asks for a restart, and the
// real program comes up in its place as the first instance, with its pid
// in "ui.pid" and one engine.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "libcommon/qt-single-application.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/global-connecter.h"
#include "ui-backup/single-instance-lock.h"
#include "ui-backup/startup.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using ui_testing::FileText;
using ui_testing::UiRoot;
using ui_testing::WaitFor;

// The processes whose executable is `program`.
std::vector<pid_t> ProcessesOf(const std::string& program) {
  const std::string want = std::filesystem::canonical(program).string();
  std::vector<pid_t> out;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return out;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/" + std::string(e->d_name) + "/exe", ec);
    if (!ec && exe.string() == want) out.push_back(pid);
  }
  closedir(proc);
  return out;
}

pid_t PidIn(const std::string& text) {
  const size_t quote = text.find('"');
  return static_cast<pid_t>(std::atoi(text.c_str() + (quote == std::string::npos ? 0 : quote + 1)));
}

// Spins the event loop until `done()` holds, at most the ceiling.
template <typename F>
bool SpinUntil(F done) {
  for (int waited_ms = 0; waited_ms < ui_testing::kCeilingMs; waited_ms += 10) {
    if (done()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    usleep(10000);
  }
  return done();
}

class AppLock : public SingleInstanceLock {
 public:
  explicit AppLock(QtSingleApplication* app) : app_(app) {}
  void releaseLock() override { app_->release(); }

 private:
  QtSingleApplication* app_;
};

TEST(RestartTest, TheHubsRestartBringsUpANewFirstInstanceWithOneEngine) {
  UiRoot root("ui-restart");
  // The program this test starts keeps to the root's folders.
  setenv("HOME", root.home().c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root.home() + "/.config").c_str(), 1);
  unsetenv("XDG_RUNTIME_DIR");
  const AppFolders folders = AppFoldersFrom(QString::fromStdString(root.app() + "/bin"));
  for (const char* folder : {"data", "data/db", "log", "data/tmp", "data/config"}) {
    std::filesystem::create_directories(root.path(folder));
  }

  // Also the restarted program's platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char a0[] = "larkspan-ui";
  static char* argv[] = {a0, nullptr};
  QtSingleApplication app(argc, argv, "larkspan-ui", QString::fromStdString(root.root()));
  ASSERT_FALSE(app.isRunning());
  const std::string ui_pid = root.path("ui.pid");
  ASSERT_TRUE(writeUiPidFile(QString::fromStdString(ui_pid)));

  ASSERT_EQ(SystemDB::initialize(ustring(root.data("db/sys.sqlite"))), 0);
  ConnectionInfo info;
  info.server_name = ustring("127.0.0.1:1");
  info.server_ip = ustring("127.0.0.1");
  info.server_port = 1;
  info.username = ustring("u");
  ASSERT_EQ(SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()), 0);

  ClientManager::Options options;
  options.folders = folders;
  options.restart_program = QString::fromStdString(root.bin("larkspan-ui"));
  // The new instance ends this engine anyway; no need to wait the minute.
  options.daemon_timeouts.finish_ms = 5000;
  ClientManager manager(options);
  AppLock lock(&app);
  manager.setSingleApplication(&lock);
  manager.startServices(false);
  manager.setStarted(true);

  const std::string engine = root.bin("larkspan-daemon");
  pid_t old_engine = 0;
  ASSERT_TRUE(SpinUntil([&] {
    const std::vector<pid_t> engines = ProcessesOf(engine);
    old_engine = engines.size() == 1 ? engines[0] : 0;
    return old_engine != 0;
  }));

  QTimer::singleShot(0, [] { Q_EMIT GlobalConnecter::getInstance()->sigRestartApp(); });
  EXPECT_EQ(app.exec(), 0);
  // What the old engine logged; the new one appends to the same file.
  const std::string engine_log = root.path("log/daemon.log");
  const size_t old_engine_log = larkspan::testing::EngineHarness::ReadUtf16File(engine_log).size();
  // This instance's exit step; whether the new instance wrote its file
  // before or after it, the new one's stays.
  (void)removeUiPidFileIfOurs(QString::fromStdString(ui_pid));

  pid_t fresh = 0;
  ASSERT_TRUE(WaitFor([&] {
    fresh = PidIn(FileText(ui_pid));
    return fresh > 0 && fresh != getpid();
  })) << FileText(ui_pid);
  struct EndFresh {
    pid_t pid;
    ~EndFresh() {
      kill(pid, SIGTERM);
      (void)WaitFor([this] { return kill(pid, 0) != 0; });
    }
  } end_fresh{fresh};
  EXPECT_EQ(FileText(ui_pid), "pid=\"" + std::to_string(fresh) + "\"\n");
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(fresh) + "/exe").string(),
            std::filesystem::canonical(root.bin("larkspan-ui")).string());
  // A first instance: it got past the instance check and runs its loop.
  EXPECT_TRUE(root.WaitForLog("event loop running")) << root.Log();
  // The old engine is gone and the new instance runs exactly one.
  EXPECT_TRUE(WaitFor([&] {
    const std::vector<pid_t> engines = ProcessesOf(engine);
    return engines.size() == 1 && engines[0] != old_engine;
  })) << root.Log();
  const std::vector<pid_t> engines = ProcessesOf(engine);
  ASSERT_EQ(engines.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return FileText(root.path("daemon.pid")) == std::to_string(engines[0]) + "\n"; }));

  // It ends in order once its engine is linked (an engine that has not
  // announced its port yet cannot be sent "stop"): no engine left.
  EXPECT_TRUE(WaitFor([&] {
    const std::string log = larkspan::testing::EngineHarness::ReadUtf16File(engine_log);
    return log.size() > old_engine_log && log.find("get_status", old_engine_log) != std::string::npos;
  }));
  kill(fresh, SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return kill(fresh, 0) != 0; }));
  EXPECT_TRUE(WaitFor([&] { return ProcessesOf(engine).empty(); }));
  SystemDB::deinitialize();
}

}  // namespace
