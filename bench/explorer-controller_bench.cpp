// The restore explorer's controller on its own thread against the stand-in
// NAS over TLS with 20 ms added before every answer (delay_ms=20): a path
// change, a page and a calendar date on a path of n components, each as
// the views send it through the hub and until the controller has relayed
// every reply. Counters per action: "listings" (the "list" requests the
// server logged, histograms included: a calendar date on n components
// makes n + 3) and "tls" (the TLS set-ups it logged: each server call
// opens a connection of its own). Beside them `nas-client list` of the
// same folder made as many times, one process, sign-in and connection
// each.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/gui-standin.h"
#include "gui-data/system-db.h"
#include "lib/platform/child-process.h"
#include "libui/bh-manager.h"
#include "libui/protocol-ui.h"
#include "libui/ui-pause-cache.h"
#include "libui/ui-string-table.h"
#include "ui-backup/explorer/controller-thread-manager.h"
#include "ui-backup/explorer/controller.h"
#include "ui-backup/global-connecter.h"

namespace {

constexpr int kDeepest = 8;

// The stand-in with "/c1/c2/.../c8" and 100 files in "/c1", the registry
// holding its connection and one task, the controller's thread running.
class Fixture {
 public:
  Fixture() {
    if (!standin_.ok()) return;
    ConnectionEntry& e = standin_.entry();
    std::list<View> views;
    if (ProBHGetListViewBySession(&views, e.conn_info, e.proxy_info, e.tunnel_info, nullptr) != 0 || views.empty())
      return;
    view_ = views.front().view_id;
    std::string path;
    for (int i = 1; i <= kDeepest; ++i) {
      path += "/c" + std::to_string(i);
      uint64_t node = 0;
      if (ProBHUploadEmptyFolder(&node, e, view_, ustring(path)) != 0) return;
      if (i == 1) first_ = node;
    }
    for (int i = 0; i < 100; ++i) {
      uint64_t node = 0;
      if (ProBHUploadEmptyFolder(&node, e, view_, ustring("/c1/folder-" + std::to_string(i))) != 0) return;
    }
    if (SystemDB::initialize(ustring(standin_.dir() + "/sys.sqlite")) != 0) return;
    if (SystemDB::setBackupRemotePath(ustring("home")) != 0) return;
    UiStringTable::init();
    qRegisterMetaType<uint64_t>("uint64_t");
    e.conn_info.conn_id = 1;
    registry_ = std::make_unique<BHManager>(&pause_cache_, [] { return int64_t{0}; });
    registry_->addConnection(e);
    registry_->stopShareMonitor(1);
    SessionInfo s;
    s.id = 1;
    s.conn_id = 1;
    s.view_id = view_;
    registry_->addSession(s);
    manager_ = std::make_unique<ControllerThreadManager>(registry_.get());
    manager_->start();
    std::ofstream(standin_.dir() + "/faults.conf") << "delay_ms=20\n";
    ok_ = true;
  }
  ~Fixture() {
    if (manager_) manager_->slotQuit();
  }

  // Until the controller has handled every request and the main thread
  // has taken what it relayed.
  void Drain() {
    QMetaObject::invokeMethod(manager_->controller(), [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  std::string Log() const {
    std::ifstream in(standin_.dir() + "/requests.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void ClearLog() const { std::ofstream(standin_.dir() + "/requests.log", std::ios::trunc); }
  // Log lines of `action` (each line opens with its action; the request's
  // own "action" member comes later in the line).
  static int Count(const std::string& text, const std::string& action) {
    const std::string start = "{\"action\":\"" + action + "\"";
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.compare(0, start.size(), start) == 0) ++n;
    }
    return n;
  }
  // Runs `action` per iteration and reports the requests it made.
  void Measure(benchmark::State& state, const std::function<void()>& action) {
    if (!ok_) {
      state.SkipWithError("the stand-in did not come up");
      return;
    }
    ClearLog();
    int64_t runs = 0;
    for (auto _ : state) {
      action();
      Drain();
      ++runs;
    }
    const std::string log = Log();
    state.counters["listings"] = static_cast<double>(Count(log, "list")) / static_cast<double>(runs);
    state.counters["tls"] =
        static_cast<double>(Count(log, "encrypt_channel")) / static_cast<double>(runs);
  }

  benchstandin::GuiStandin standin_{"explorer-controller"};
  bool ok_ = false;
  uint64_t view_ = 0;
  uint64_t first_ = 0;
  UIPauseCache pause_cache_;
  std::unique_ptr<BHManager> registry_;
  std::unique_ptr<ControllerThreadManager> manager_;
};

Fixture& TheFixture() {
  static Fixture* fixture = new Fixture;  // lives until the process ends, with its thread
  return *fixture;
}

QString PathOf(int components) {
  QStringList parts;
  for (int i = 1; i <= components; ++i) parts << QString("c%1").arg(i);
  return parts.join('/');
}

void BM_PathChange(benchmark::State& state) {
  Fixture& f = TheFixture();
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  f.Measure(state, [&] { Q_EMIT hub->sigRequestPathChange("c1", f.first_); });
}
BENCHMARK(BM_PathChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Paging(benchmark::State& state) {
  Fixture& f = TheFixture();
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  if (f.ok_) {
    Q_EMIT hub->sigRequestPathChange("c1", f.first_);
    f.Drain();
  }
  f.Measure(state, [&] { Q_EMIT hub->sigRequestPagingChange(50, 50); });
}
BENCHMARK(BM_Paging)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalendarDate(benchmark::State& state) {
  Fixture& f = TheFixture();
  GlobalConnecter* hub = GlobalConnecter::getInstance();
  if (f.ok_) {
    Q_EMIT hub->sigRequestPathChange(PathOf(static_cast<int>(state.range(0))), 0);
    f.Drain();
  }
  f.Measure(state, [&] { Q_EMIT hub->sigDateSelect(QDateTime::currentDateTime()); });
}
BENCHMARK(BM_CalendarDate)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in's own client: the same number of listings of "/c1", each a
// process of its own.
void BM_NasClientList(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("the stand-in did not come up");
    return;
  }
  const std::vector<std::string> argv = {LARKSPAN_BINARY_DIR "/bin/nas-client", "--host", "127.0.0.1", "--port",
                                         std::to_string(f.standin_.server().port()), "--user", "alice", "--view",
                                         std::to_string(f.view_), "--trust-on-first-use", "list", "/c1"};
  for (auto _ : state) {
    for (int64_t i = 0; i < state.range(0); ++i) {
      platform::ProgramResult r;
      if (platform::RunProgram(argv, "wonder\n", &r) != 0 || r.exit_code != 0) {
        state.SkipWithError(("nas-client failed: " + r.err).c_str());
        return;
      }
    }
  }
}
// 1: a page; 2: a path change with its histogram; n + 3: a
// calendar date on n components.
BENCHMARK(BM_NasClientList)->Arg(1)->Arg(2)->Arg(4)->Arg(7)->Arg(11)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
