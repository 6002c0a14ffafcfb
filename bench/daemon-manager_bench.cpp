// The engine manager with the real engine of the staged program tree:
//  - BM_StartAndQuit: from the start request (client.conf written, the
//    engine started) to "link" answered and the windows unblocked
//    (start_ms), and from quitDaemon (the status monitor stopped, the four
//    shutdown commands) to the engine process gone (quit_ms); medians;
//  - BM_IdlePollCpu: CPU time per second of wall time, GUI side (this
//    process: listener, manager and monitor threads) and engine side
//    (/proc/PID/stat), while the monitor polls a linked engine with nothing
//    registered, and the engine's alone after the monitor was stopped;
//  - BM_PauseWishToEngine: the user's pause of everything, from the click
//    to the engine's paused connection in the registry, carried out at once
//    (1) or at the pause loop's next pass (0, the manager before); p50_ms,
//    p95_ms and max_ms over 40 rounds.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui-data/system-db.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"
#include "lib/utility-lock.h"
#include "libui/bh-manager.h"
#include "libui/daemon-manager.h"
#include "libui/message-handler.h"
#include "libui/ui-pause-cache.h"

namespace {

using Clock = std::chrono::steady_clock;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "daemon-manager_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename Pred>
void WaitFor(Pred done) {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (Clock::now() > deadline) std::abort();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int64_t OwnCpuMs() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return int64_t{t.tv_sec} * 1000 + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// utime + stime of process `pid` in ms; -1 when unreadable.
int64_t ProcessCpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(text.substr(paren + 2));
  std::string field;
  int64_t utime = 0;
  int64_t stime = 0;
  // Fields 3.. after the name: utime is the 14th field, stime the 15th.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// One engine under a manager, over a base of its own.
class Rig {
 public:
  Rig() : dir_("daemon-manager-bench") {
    (void)App();
    const std::string base = dir_.path("base");
    QDir().mkpath(QString::fromStdString(base + "/data/db"));
    QDir().mkpath(QString::fromStdString(base + "/log"));
    if (SystemDB::initialize(ustring(base + "/data/db/sys.sqlite")) != 0) std::abort();
    DeviceUUID::GetInstance().SetUUID(ustring("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
    AppFolders folders;
    folders.base = QString::fromStdString(base);
    folders.data = folders.base + "/data";
    folders.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
    base_ = base;
    handler_ = std::make_unique<MessageHandler>(30000 + static_cast<int>(getpid() % 20000), folders);
    manager_ = std::make_unique<DaemonManager>(nullptr, folders);
    // Direct: the flags are set on the manager's thread.
    QObject::connect(manager_.get(), &DaemonManager::sigUnblockUI_StartToControlCenterAndTray, manager_.get(),
                     [this] { linked_.store(true); }, Qt::DirectConnection);
    QObject::connect(handler_.get(), &MessageHandler::sigSetDaemonPort_StartToDaemonManager, manager_.get(),
                     &DaemonManager::slotInitialize_StartFromMessageHandler);
    if (handler_->start() != 0) std::abort();
    manager_->startThread();
  }
  ~Rig() {
    handler_->stop();
    SystemDB::deinitialize();
  }

  // Start to linked, in ms.
  double Start() {
    DaemonManager* m = manager_.get();
    const int port = handler_->port();
    const auto start = Clock::now();
    QMetaObject::invokeMethod(m, [m, port] { m->slotStartService_StartFromClientManager(false, port); },
                              Qt::QueuedConnection);
    WaitFor([this] { return linked_.load(); });
    return MsSince(start);
  }
  // quitDaemon to the engine gone and the manager's thread ended, in ms.
  double Quit() {
    const auto start = Clock::now();
    QMetaObject::invokeMethod(manager_.get(), &DaemonManager::quitDaemon, Qt::QueuedConnection);
    manager_->waitThread();
    return MsSince(start);
  }
  void StopPolls() {
    DaemonManager* m = manager_.get();
    QMetaObject::invokeMethod(m, [m] { m->stopStatusMonitor(); }, Qt::BlockingQueuedConnection);
  }
  DaemonManager& manager() { return *manager_; }
  pid_t EnginePid() const {
    return static_cast<pid_t>(std::atoll(larkspan::testing::ReadFileBytes(base_ + "/daemon.pid").c_str()));
  }

 private:
  larkspan::testing::TempDir dir_;
  std::string base_;
  std::unique_ptr<MessageHandler> handler_;
  std::unique_ptr<DaemonManager> manager_;
  std::atomic<bool> linked_{false};
};

void BM_StartAndQuit(benchmark::State& state) {
  std::vector<double> start_ms;
  std::vector<double> quit_ms;
  for (auto _ : state) {
    Rig rig;
    start_ms.push_back(rig.Start());
    quit_ms.push_back(rig.Quit());
  }
  state.counters["start_ms"] = Median(start_ms);
  state.counters["quit_ms"] = Median(quit_ms);
}
BENCHMARK(BM_StartAndQuit)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IdlePollCpu(benchmark::State& state) {
  constexpr int kSeconds = 10;
  for (auto _ : state) {
    Rig rig;
    (void)rig.Start();
    const pid_t engine = rig.EnginePid();
    // Past the link's own work.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    int64_t gui_before = OwnCpuMs();
    int64_t engine_before = ProcessCpuMs(engine);
    auto wall = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    double seconds = MsSince(wall) / 1000;
    state.counters["gui_cpu_ms_per_s"] = static_cast<double>(OwnCpuMs() - gui_before) / seconds;
    state.counters["engine_cpu_ms_per_s"] = static_cast<double>(ProcessCpuMs(engine) - engine_before) / seconds;

    rig.StopPolls();
    engine_before = ProcessCpuMs(engine);
    gui_before = OwnCpuMs();
    wall = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    seconds = MsSince(wall) / 1000;
    state.counters["engine_unpolled_cpu_ms_per_s"] =
        static_cast<double>(ProcessCpuMs(engine) - engine_before) / seconds;
    state.counters["gui_unpolled_cpu_ms_per_s"] = static_cast<double>(OwnCpuMs() - gui_before) / seconds;
    (void)rig.Quit();
  }
}
BENCHMARK(BM_IdlePollCpu)->Iterations(1)->Unit(benchmark::kSecond);

// The user's "pause everything", from the controller's click (the wishes
// set) until the engine has paused the connection and the registry shows
// it, over a linked engine with one registered connection and task;
// resumed between rounds. Arg 1: the click asks the manager to carry the
// wishes out at once (applyPauseWishesSoon, as the controller does); 0:
// the wishes wait for the manager's pause loop, as before it did.
void BM_PauseWishToEngine(benchmark::State& state) {
  constexpr int kRounds = 40;
  constexpr uint64_t kConnection = 1;
  constexpr uint64_t kTask = 1;
  const bool at_once = state.range(0) != 0;
  for (auto _ : state) {
    Rig rig;
    (void)rig.Start();
    ConnectionEntry entry;
    entry.conn_info.conn_id = kConnection;
    entry.conn_info.server_ip = ustring("127.0.0.1");
    entry.conn_info.server_port = 9;  // discard: nothing listens
    BHManager::getInstance().addConnection(entry);
    SessionInfo task;
    task.id = kTask;
    task.conn_id = kConnection;
    BHManager::getInstance().addSession(task);
    UIPauseCache::getInstance().registerSession(kConnection, kTask);
    const auto status = [] {
      int s = -1;
      BHManager::getInstance().getConnectionStatus(kConnection, &s);
      return s;
    };
    std::vector<double> ms;
    for (int round = 0; round < kRounds; ++round) {
      UIPauseCache::getInstance().setAll(UIPauseCache::kResumeWished);
      if (at_once) rig.manager().applyPauseWishesSoon();
      WaitFor([&] { return status() != BHManager::kConnPaused; });
      // Rounds start at no fixed point of the loop's period.
      std::this_thread::sleep_for(std::chrono::milliseconds(37 * round % DaemonManager::kPauseResumePeriodMs));
      const auto start = Clock::now();
      UIPauseCache::getInstance().setAll(UIPauseCache::kPauseWished);
      if (at_once) rig.manager().applyPauseWishesSoon();
      WaitFor([&] { return status() == BHManager::kConnPaused; });
      ms.push_back(MsSince(start));
    }
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["max_ms"] = ms.back();
    (void)rig.Quit();
    BHManager::getInstance().clear();
  }
}
BENCHMARK(BM_PauseWishToEngine)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
