// The error recovery's costs:
// - notifications per second through the GUI's listener and the engine
//   manager's dispatch, with 10 connections of 200 tasks each registered,
//   from bursts of the engine's own "syncing_file" records (its sender,
//   UI_IPC), without and with an error path pending (whose pauses of the
//   10 connections in a real idle engine go out once, not per
//   notification). Goal: the same rate in both states, 2,000 a second at
//   least.
// - the rebuild of one task's event table (drop, the engine's definition,
//   sync id 0, in one transaction) on an event database the engine's
//   FileEventDB made, holding 0, 10,000 or 100,000 rows; the time per task
//   is the time per iteration, including the database's opening.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <QCoreApplication>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "client/core/testing/ui-port.h"
#include "client/core/ui-ipc.h"
#include "client/event-db.h"
#include "client/testing/engine-harness.h"
#include "gui-data/connection-updater.h"
#include "gui-data/system-db.h"
#include "lib/testing/file-bytes.h"
#include "libui/bh-manager.h"
#include "libui/daemon-manager.h"
#include "libui/ipc.h"
#include "libui/message-handler.h"
#include "libui/ui-pause-cache.h"

namespace {

std::string BenchFolder(const char* name) {
  const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
  std::filesystem::create_directories(base);
  std::string tmpl = (base / (std::string(name) + "-XXXXXX")).string();
  return mkdtemp(tmpl.data()) == nullptr ? std::string() : tmpl;
}

// `rows` rows as the engine writes them, in one transaction.
bool FillRows(const std::string& file, int64_t rows) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  const std::string sql =
      "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
      ") INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, "
      "fileCheckSum, path) SELECT 0, 1, i, i, i, 1, 1, hex(randomblob(16)), '/folder/file-' || i FROM n; COMMIT;";
  const bool ok = rows == 0 || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close_v2(db);
  return ok;
}

void BM_RebuildEventTable(benchmark::State& state) {
  const std::string folder = BenchFolder("rebuild");
  const std::string file = folder + "/event-db.sqlite";
  {
    FileEventDB engine;
    if (folder.empty() || engine.initialize(ustring(file)) != 0) return state.SkipWithError("no event database");
    engine.destroy();
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (!FillRows(file, state.range(0))) return state.SkipWithError("rows not written");
    state.ResumeTiming();
    ConnectionUpdater updater;
    ConnectionUpdater::Step failed = ConnectionUpdater::Step::kNone;
    if (updater.open(ustring(file)) != 0 || updater.rebuildEventTable(0, &failed) != 0) {
      return state.SkipWithError("rebuild failed");
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_RebuildEventTable)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kConnections = 10;
constexpr int kTasksPerConnection = 200;
constexpr int kBurst = 2000;  // notifications per iteration

// The GUI's side for the whole run: an idle engine that answers the
// pauses, the registry with its connections and tasks, the listener and
// the engine manager on its thread, wired as the GUI wires them.
class BenchGui {
 public:
  static BenchGui& Get() {
    static BenchGui gui;
    return gui;
  }
  bool ready() const { return ready_; }
  const char* failed_step() const { return failed_step_; }
  std::atomic<int> dispatched{0};

  // Makes the manager hold an error path (a read-only file of a task).
  bool SetErrorPath() {
    Event event;
    event.m_type = Event::EV_MODIFY;
    event.m_path = "/read-only.txt";
    event.m_sess_id = 1;
    const int before = dispatched.load();
    if (UI_IPC::ReportFileROToUI(event, nullptr) != 0) return false;
    while (dispatched.load() == before) std::this_thread::yield();
    return true;
  }

 private:
  ~BenchGui() {
    if (manager_ != nullptr) {
      (void)QMetaObject::invokeMethod(manager_.get(), "quitDaemon", Qt::QueuedConnection);
      manager_->waitThread();
    }
    if (handler_ != nullptr) handler_->stop();
    BHManager::getInstance().clear();
    manager_.reset();
    engine_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  BenchGui() {
    static int argc = 1;
    static char name[] = "error-recovery_bench";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
    folder_ = BenchFolder("dispatch");
    if (folder_.empty()) return;
    std::filesystem::create_directories(folder_ + "/engine");
    failed_step_ = "engine";
    engine_ = std::make_unique<larkspan::testing::EngineHarness>(folder_ + "/engine");
    larkspan::testing::WriteFileBytes(folder_ + "/levels", "");
    if (engine_->StartGui() <= 0) return;
    engine_->WriteConfig("log_level_file_path=" + folder_ + "/levels\n");
    if (!engine_->StartEngine()) return;
    const int engine_port = engine_->WaitForDaemonPort();
    if (engine_port <= 0) return;
    (void)DaemonLink::setDaemonPort(engine_port);

    failed_step_ = "registry";
    AppFolders folders;
    folders.base = QString::fromStdString(folder_ + "/base");
    folders.data = folders.base + "/data";
    folders.app = folders.base + "/Larkspan.app";
    std::filesystem::create_directories(folder_ + "/base/data/db");
    if (SystemDB::initialize(ustring(folder_ + "/base/data/db/sys.sqlite")) != 0) return;
    (void)UIPauseCache::getInstance();
    BHManager& registry = BHManager::getInstance();
    uint64_t task_id = 1;
    for (uint64_t c = 1; c <= kConnections; ++c) {
      ConnectionEntry entry;
      entry.conn_info.conn_id = c;
      entry.conn_info.server_ip = ustring("127.0.0.1");
      entry.conn_info.server_port = 9;  // discard: nothing listens
      registry.addConnection(entry);
      for (int t = 0; t < kTasksPerConnection; ++t, ++task_id) {
        SessionInfo task;
        task.id = task_id;
        task.conn_id = c;
        task.sync_folder = ustring(folder_ + "/local-" + std::to_string(task_id));
        registry.addSession(task);
        UIPauseCache::getInstance().registerSession(c, task_id);
      }
    }

    failed_step_ = "listener";
    handler_ = std::make_unique<MessageHandler>(1024, folders);
    manager_ = std::make_unique<DaemonManager>(nullptr, folders);
    QObject::connect(handler_.get(), &MessageHandler::sigHandleDaemonNotify_StartToDaemonManager, manager_.get(),
                     &DaemonManager::slotHandleDaemonNotify_StartFromMessageHandler);
    // Every dispatched notification ends in one overall status update.
    QObject::connect(manager_.get(), &DaemonManager::sigUpdateSystemStatus_StartToTrayUpdator, manager_.get(),
                     [this] { dispatched.fetch_add(1, std::memory_order_relaxed); }, Qt::DirectConnection);
    manager_->startThread();
    if (handler_->start() != 0 || larkspan::testing::UseUiPort(folder_ + "/ui.conf", handler_->port()) != 0) return;
    ready_ = true;
  }

  std::unique_ptr<QCoreApplication> app_;
  std::string folder_;
  std::unique_ptr<larkspan::testing::EngineHarness> engine_;
  std::unique_ptr<MessageHandler> handler_;
  std::unique_ptr<DaemonManager> manager_;
  bool ready_ = false;
  const char* failed_step_ = "folder";
};

void BM_DispatchNotifications(benchmark::State& state) {
  BenchGui& gui = BenchGui::Get();
  if (!gui.ready()) return state.SkipWithError(gui.failed_step());
  const bool with_error_path = state.range(0) != 0;
  if (with_error_path && !gui.SetErrorPath()) return state.SkipWithError("no error path");
  Event event;
  event.m_type = Event::EV_MODIFY;
  event.m_path = "/docs/report.txt";
  event.m_sess_id = 1;
  for (auto _ : state) {
    const int before = gui.dispatched.load();
    for (int i = 0; i < kBurst; ++i) {
      if (UI_IPC::ReportFileSyncingEventToUI(event, nullptr) != 0) return state.SkipWithError("not queued");
    }
    while (gui.dispatched.load() - before < kBurst) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
// Without an error path first: once set, only a resume clears it.
BENCHMARK(BM_DispatchNotifications)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
