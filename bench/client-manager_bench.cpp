// The controller of larkspan-ui:
//  - BM_UpgradeWait: the main thread's CPU time while a 5-second data
//    upgrade job runs on Qt's pool, waited for by spinning processEvents
//    (busy: yield, 500 ms asleep, then processEvents until the job ends)
//    or by ClientManager::runDataUpgrade's event loop ended by the job's
//    watcher (event_loop); main_cpu_ms for the whole wait, with a 10 ms
//    timer ticking on the main thread in both (ticks shows it ran);
//  - BM_StartServicesToUnblock: ClientManager::startServices to the hub's
//    sigUnBlockUI with the real engine of the staged program tree and no
//    stored connection (controller_ms), beside the engine manager alone
//    from its start request to its unblock (engine_ms); medians.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui-data/history-db.h"
#include "gui-data/system-db.h"
#include "lib/testing/temp-dir.h"
#include "lib/utility-lock.h"
#include "libui/daemon-manager.h"
#include "libui/message-handler.h"
#include "ui-backup/client-manager.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kJobMs = 5000;
constexpr int kCeilingMs = 30000;

QApplication& App() {
  static int argc = 1;
  static char name[] = "client-manager_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new QApplication(argc, argv);
  }();
  return *app;
}

int64_t ThreadCpuUs() {
  rusage usage{};
  (void)getrusage(RUSAGE_THREAD, &usage);
  auto us = [](const timeval& t) { return int64_t{t.tv_sec} * 1000000 + t.tv_usec; };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int UpgradeJob() {
  QThread::msleep(kJobMs);
  return 0;
}

// The wait as a loop of processEvents.
int BusyWait() {
  QFuture<int> job = QtConcurrent::run(&UpgradeJob);
  QThread::yieldCurrentThread();
  QThread::msleep(500);
  while (job.isRunning() || !job.isFinished()) QCoreApplication::processEvents();
  return job.result();
}

// A data root of its own for one controller.
class Root {
 public:
  Root() : dir_("client-manager-bench") {
    (void)App();
    folders_.base = QString::fromStdString(dir_.path("base"));
    folders_.data = folders_.base + "/data";
    folders_.app = QDir::cleanPath(LARKSPAN_STAGE_DIR "/Larkspan.app");
    QDir().mkpath(folders_.data + "/db");
    QDir().mkpath(folders_.base + "/log");
    qputenv("HOME", QByteArray::fromStdString(dir_.path("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir_.path("xdg-config")));
    if (SystemDB::initialize(ustring((folders_.data + "/db/sys.sqlite").toStdString())) != 0) std::abort();
    DeviceUUID::GetInstance().SetUUID(ustring("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
  }
  ~Root() { SystemDB::deinitialize(); }
  ClientManager::Options Options(std::function<int()> job = {}) const {
    ClientManager::Options options;
    options.folders = folders_;
    options.first_ui_port = 30000 + static_cast<int>(getpid() % 20000);
    options.upgrade_job = std::move(job);
    return options;
  }
  const AppFolders& folders() const { return folders_; }

 private:
  larkspan::testing::TempDir dir_;
  AppFolders folders_;
};

void BM_UpgradeWait(benchmark::State& state) {
  const bool busy = state.range(0) == 0;
  state.SetLabel(busy ? "busy" : "event_loop");
  for (auto _ : state) {
    Root root;
    ClientManager manager(root.Options(&UpgradeJob));
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(10);
    const int64_t before = ThreadCpuUs();
    const int result = busy ? BusyWait() : manager.runDataUpgrade();
    state.counters["main_cpu_ms"] = static_cast<double>(ThreadCpuUs() - before) / 1000;
    state.counters["ticks"] = ticks;
    if (result != 0) std::abort();
  }
}
BENCHMARK(BM_UpgradeWait)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

template <typename Pred>
bool Spin(Pred done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kCeilingMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BM_StartServicesToUnblock(benchmark::State& state) {
  std::vector<double> controller_ms;
  std::vector<double> engine_ms;
  for (auto _ : state) {
    {
      Root root;
      ClientManager manager(root.Options());
      bool unblocked = false;
      QObject::connect(GlobalConnecter::getInstance(), &GlobalConnecter::sigUnBlockUI, &manager,
                       [&] { unblocked = true; });
      QElapsedTimer clock;
      clock.start();
      manager.startServices(false);
      manager.setStarted(true);
      if (!Spin([&] { return unblocked; })) std::abort();
      controller_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    {
      Root root;
      MessageHandler handler(30000 + static_cast<int>(getpid() % 20000), root.folders());
      DaemonManager engine_manager(nullptr, root.folders());
      std::atomic<bool> unblocked{false};
      QObject::connect(&engine_manager, &DaemonManager::sigUnblockUI_StartToControlCenterAndTray, &engine_manager,
                       [&] { unblocked.store(true); }, Qt::DirectConnection);
      QObject::connect(&handler, &MessageHandler::sigSetDaemonPort_StartToDaemonManager, &engine_manager,
                       &DaemonManager::slotInitialize_StartFromMessageHandler);
      QElapsedTimer clock;
      clock.start();
      if (handler.start() != 0) std::abort();
      engine_manager.startThread();
      const int port = handler.port();
      DaemonManager* m = &engine_manager;
      QMetaObject::invokeMethod(m, [m, port] { m->slotStartService_StartFromClientManager(false, port); },
                                Qt::QueuedConnection);
      if (!Spin([&] { return unblocked.load(); })) std::abort();
      engine_ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
      QMetaObject::invokeMethod(m, &DaemonManager::quitDaemon, Qt::QueuedConnection);
      engine_manager.waitThread();
      handler.stop();
    }
  }
  state.counters["controller_ms"] = Median(controller_ms);
  state.counters["engine_ms"] = Median(engine_ms);
}
BENCHMARK(BM_StartServicesToUnblock)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
