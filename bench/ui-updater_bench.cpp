// One status-updater pass (UIUpdater::updateAllStatus) over the real
// queues and registry: 10,000 entries in each of the six queues, 100,000
// files already waiting, and the 10,000 completions among the waiting ones
// (goal: under 20 ms a pass), with the history database closed and its
// lines silenced, so that the pass is measured alone; then the same pass
// with the history database open, as rows per second. Beside them the
// waiting list as a plain QStringList would keep it (removeOne from the
// front of 100,000), for the order of the cost the updater avoids.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui-data/history-db.h"
#include "lib/log.h"
#include "lib/platform/known-folders.h"
#include "libui/bh-manager.h"
#include "libui/worker-info-mgr.h"
#include "ui-backup/ui-updater.h"

namespace {

constexpr int kPerQueue = 10000;
constexpr int kWaiting = 100000;

std::string FreshFolder(const char* name) {
  const std::string root = platform::TempDir() + "/" + name;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ::chmod(root.c_str(), 0700);
  return root;
}

FileNotifyEntry Note(uint64_t task, int i) {
  FileNotifyEntry e;
  e.type = 0x11;
  e.session_id = task;
  e.path = "/docs/sub-" + std::to_string(i % 100) + "/report-" + std::to_string(i) + ".txt";
  e.report_time = 1700000000 + i;
  return e;
}

// The logger with every component the updater's pass reaches at EMERG
// only, so a closed history database costs its check and no line.
void QuietLogger() {
  static bool done = false;
  if (done) return;
  const std::string folder = FreshFolder("ui-updater-bench-log");
  std::ofstream(folder + "/levels.conf") << "history_db_debug = 0\nui_updator_debug = 0\n";
  (void)Logger::Initialize(Logger::FILE_LOGGER, ustring(folder + "/ui.log"), ustring(folder + "/levels.conf"));
  SessionInfo task;
  task.id = 1;
  task.sync_folder = ustring("/home/u/Sync");
  BHManager::getInstance().addSession(task);
  SystemStatusCache::getInstance().setStatus(4);
  done = true;
}

// Untimed: 100,000 files waiting, then 10,000 entries in each queue, the
// completions and no-ops among the waiting files, the failures beside.
void Prepare(UIUpdater* updater) {
  updater->clearAll();
  for (int i = 0; i < kWaiting; ++i) FileNotificationCaches::getSyncingFileList().append(Note(1, i));
  updater->updateAllStatus();
  for (int i = 0; i < kPerQueue; ++i) {
    FileNotificationCaches::getSyncingFileList().append(Note(1, kWaiting + i));
    FileNotificationCaches::getErrorFileList().append(Note(1, 2 * kPerQueue + i));
    FileNotificationCaches::getNoopFileList().append(Note(1, 3 * kPerQueue + i));
    FileNotificationCaches::getRecentFileList().append(Note(1, i));
    FileNotificationCaches::getReadOnlyFileList().append(Note(1, i));
    FileNotificationCaches::getNoPermFileList().append(Note(1, i));
  }
}

void BM_UpdateAllStatusPass(benchmark::State& state) {
  QuietLogger();
  HistoryDB::getInstance().deinitialize();
  UIUpdater updater(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(&updater);
    state.ResumeTiming();
    updater.updateAllStatus();
  }
  state.counters["completions"] = kPerQueue;
}
BENCHMARK(BM_UpdateAllStatusPass)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UpdateAllStatusPassWithHistory(benchmark::State& state) {
  QuietLogger();
  const std::string file = FreshFolder("ui-updater-bench-history") + "/history.sqlite";
  HistoryDB::getInstance().deinitialize();
  if (HistoryDB::getInstance().initialize(ustring(file)) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  UIUpdater updater(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(&updater);
    state.ResumeTiming();
    updater.updateAllStatus();
  }
  state.counters["history_rows_per_s"] =
      benchmark::Counter(static_cast<double>(kPerQueue) * state.iterations(), benchmark::Counter::kIsRate);
  HistoryDB::getInstance().deinitialize();
}
BENCHMARK(BM_UpdateAllStatusPassWithHistory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The cost the list structure avoids: 10,000 removeOne on a QStringList of
// 100,000 waiting paths, each a linear search.
void BM_QStringListWaitingRemoval(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QStringList waiting;
    for (int i = 0; i < kWaiting; ++i) waiting << QString::fromStdString(Note(1, i).path);
    QStringList done;
    for (int i = 0; i < kPerQueue; ++i) done << QString::fromStdString(Note(1, kWaiting - 1 - i).path);
    state.ResumeTiming();
    for (const QString& path : done) waiting.removeOne(path);
  }
}
BENCHMARK(BM_QStringListWaitingRemoval)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
