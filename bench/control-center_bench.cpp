// The control center (offscreen, scale 1.0):
//  - BM_ActivityRebuild150: QueueTable::updateActivities building 150
//    rows (150 transfers while backing up, 60 items left out by the cap);
//    goal under 5 ms. Beside it BM_PlainTableFill150, the same 150 rows of
//    three cells put straight into a bare QTableWidget: the least a table
//    of items costs;
//  - BM_StatusRefresh: MainStatusWidget::refresh on the backing-up page
//    with 150 transfers and an open history (one query, two copies of the
//    transfers, the eliding); goal under 5 ms. Beside it
//    BM_PlainLabelSetText, a bare QLabel given the same HTML text;
//  - BM_IdleRss: the resident memory of the process with the window shown
//    and idle (window_rss_kb), beside a bare QWidget of the same size
//    shown first (bare_rss_kb), both after the QApplication (app_rss_kb);
//  - BM_HourOfNotifications: an hour of the status updater's once-a-second
//    passes, compressed: 3600 passes of the real UIUpdater over the real
//    notification queues (a file started and a file completed each, new
//    paths every time, the history written), each pass's activity vector
//    and a status update delivered to the shown window, events processed;
//    the resident memory after the first 600 passes and after all 3600
//    (growth_kb, which must stay near 0). LARKSPAN_CC_BENCH_REAL_TIME=1
//    paces the passes at one a second instead (a real hour).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "gui-data/history-db.h"
#include "lib/log.h"
#include "lib/platform/known-folders.h"
#include "libui/bh-manager.h"
#include "libui/ui-pause-cache.h"
#include "libui/worker-info-mgr.h"
#include "ui-backup/control-center-dialog.h"
#include "ui-backup/main-status-widget.h"
#include "ui-backup/queue-table.h"
#include "ui-backup/ui-updater.h"

namespace {

constexpr int kRows = 150;

QApplication& App() {
  static int argc = 1;
  static char name[] = "control-center_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_FONT_DPI", "96", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

std::string FreshFolder(const char* name) {
  const std::string root = platform::TempDir() + "/" + name;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ::chmod(root.c_str(), 0700);
  return root;
}

long RssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The stores of the views, filled as while a big backup runs.
struct Stores {
  Stores() : registry(&pause_cache, [] { return int64_t{0}; }) {
    SessionInfo task;
    task.id = 1;
    task.sync_folder = ustring("/home/user/Documents/Backed up");
    registry.addSession(task);
    status.setStatus(4);
    status.setUnfinished(1234);
    for (int i = 0; i < kRows; ++i) {
      WorkerInfo info;
      info.session_id = 1;
      info.file_name = "/projects/sub-" + std::to_string(i % 10) + "/report-" + std::to_string(i) + ".docx";
      info.action = "uploading";
      info.total_bytes = 1u << 20;
      info.progress = i % 7 == 0 ? 0.0 : 37.5;
      info.bit_rate = 40000;
      transfers[{1, info.file_name}] = info;
    }
  }
  ~Stores() { registry.clear(); }
  StatusSources sources() {
    StatusSources s;
    s.status = &status;
    s.transfers = [this] { return transfers; };
    s.registry = &registry;
    s.history = &history;
    return s;
  }

  SystemStatusCache status;
  WorkerInfoMap transfers;
  UIPauseCache pause_cache;
  BHManager registry;
  HistoryDB history;
};

QVector<FileEventItem> Items(int count) {
  QVector<FileEventItem> items;
  for (int i = 0; i < count; ++i) {
    FileEventItem item;
    item.path = QString("/home/user/Documents/Backed up/old/file-%1.txt").arg(i);
    items << item;
  }
  return items;
}

void BM_ActivityRebuild150(benchmark::State& state) {
  App();
  Stores stores;
  QueueTable table(nullptr, stores.sources());
  table.show();
  const QVector<FileEventItem> items = Items(60);
  for (auto _ : state) table.updateActivities(items);
  if (table.table()->rowCount() != kRows) state.SkipWithError("not 150 rows");
  state.counters["rows"] = table.table()->rowCount();
}
BENCHMARK(BM_ActivityRebuild150)->Unit(benchmark::kMillisecond);

void BM_PlainTableFill150(benchmark::State& state) {
  App();
  QTableWidget table(0, 3);
  table.show();
  for (auto _ : state) {
    table.setRowCount(0);
    for (int r = 0; r < kRows; ++r) {
      table.insertRow(r);
      table.setItem(r, 0, new QTableWidgetItem(QString("/home/user/Documents/Backed up/report-%1.docx").arg(r)));
      table.setItem(r, 1, new QTableWidgetItem(QStringLiteral("Uploading...")));
      table.setItem(r, 2, new QTableWidgetItem(QStringLiteral("37.50% of 1 MB")));
    }
  }
}
BENCHMARK(BM_PlainTableFill150)->Unit(benchmark::kMillisecond);

void BM_StatusRefresh(benchmark::State& state) {
  App();
  Stores stores;
  const std::string file = FreshFolder("control-center-bench-history") + "/history.sqlite";
  if (stores.history.initialize(ustring(file)) != 0) {
    state.SkipWithError("history open failed");
    return;
  }
  for (int i = 0; i < 50; ++i) {
    HistoryEntry row;
    row.name = ustring("f" + std::to_string(i));
    row.path = ustring("/home/user/f" + std::to_string(i));
    row.session_id = 1;
    row.update_time = 1700000000 + i;
    (void)stores.history.updateFileEntry(row);
  }
  MainStatusWidget widget(nullptr, stores.sources());
  widget.show();
  for (auto _ : state) widget.refresh();
  if (widget.page() != MainStatusWidget::kBackingUp) state.SkipWithError("not backing up");
  stores.history.deinitialize();
}
BENCHMARK(BM_StatusRefresh)->Unit(benchmark::kMillisecond);

void BM_PlainLabelSetText(benchmark::State& state) {
  App();
  Stores stores;
  MainStatusWidget widget(nullptr, stores.sources());
  widget.refresh();
  const QString html = widget.detailLabel()->text();
  QLabel label;
  label.show();
  int flip = 0;
  for (auto _ : state) label.setText(html + ((++flip & 1) ? " " : ""));
}
BENCHMARK(BM_PlainLabelSetText)->Unit(benchmark::kMillisecond);

void BM_IdleRss(benchmark::State& state) {
  App();
  for (auto _ : state) {
    const long app_rss = RssKb();
    QWidget bare;
    bare.setFixedSize(620, 195);
    bare.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    const long bare_rss = RssKb();
    Stores stores;
    ControlCenterDialog dialog(stores.sources());
    dialog.show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QThread::msleep(200);
    QApplication::processEvents();
    state.counters["app_rss_kb"] = app_rss;
    state.counters["bare_rss_kb"] = bare_rss;
    state.counters["window_rss_kb"] = RssKb();
  }
}
BENCHMARK(BM_IdleRss)->Iterations(1)->Unit(benchmark::kMillisecond);

FileNotifyEntry Note(uint64_t task, int n) {
  FileNotifyEntry e;
  e.type = 0x11;
  e.session_id = task;
  e.path = "/run/" + std::to_string(n % 97) + "/file-" + std::to_string(n) + ".dat";
  e.report_time = 1700000000 + n;
  return e;
}

void BM_HourOfNotifications(benchmark::State& state) {
  App();
  const std::string folder = FreshFolder("control-center-bench-hour");
  std::ofstream(folder + "/levels.conf") << "history_db_debug = 0\nui_updator_debug = 0\nmain_status_debug = 0\n";
  (void)Logger::Initialize(Logger::FILE_LOGGER, ustring(folder + "/ui.log"), ustring(folder + "/levels.conf"));
  // The updater reads the process-wide stores.
  SessionInfo task;
  task.id = 1;
  task.sync_folder = ustring("/home/user/Sync");
  BHManager::getInstance().addSession(task);
  SystemStatusCache::getInstance().setStatus(4);
  HistoryDB::getInstance().deinitialize();
  if (HistoryDB::getInstance().initialize(ustring(folder + "/history.sqlite")) != 0 ||
      HistoryDB::getInstance().setRotateCount(50) < 0) {
    state.SkipWithError("history open failed");
    return;
  }
  const bool real_time = std::getenv("LARKSPAN_CC_BENCH_REAL_TIME") != nullptr;
  constexpr int kPasses = 3600;
  constexpr int kWarmUp = 600;
  for (auto _ : state) {
    ControlCenterDialog dialog;
    dialog.slotExpandBtnClicked();
    dialog.show();
    UIUpdater updater(nullptr);
    QObject::connect(&updater, &UIUpdater::sigUpdateRecentActivities, &dialog,
                     &ControlCenterDialog::slotUpdateRecentActivities, Qt::DirectConnection);
    long warm_rss = 0;
    for (int pass = 0; pass < kPasses; ++pass) {
      FileNotificationCaches::getSyncingFileList().append(Note(1, pass + 1));
      FileNotificationCaches::getRecentFileList().append(Note(1, pass));
      WorkerInfoMap transfers;
      WorkerInfo info;
      info.session_id = 1;
      info.file_name = Note(1, pass + 1).path;
      info.action = "uploading";
      info.total_bytes = 1 << 20;
      info.trans_bytes = static_cast<uint64_t>(pass % 100) << 10;
      transfers[{1, info.file_name}] = info;
      WorkerInfoManager::getInstance().update(transfers);
      updater.updateAllStatus();
      dialog.slotUpdateSystemStatus();
      QApplication::processEvents();
      if (pass + 1 == kWarmUp) warm_rss = RssKb();
      if (real_time) QThread::msleep(1000);
    }
    state.counters["passes"] = kPasses;
    state.counters["warm_rss_kb"] = warm_rss;
    state.counters["end_rss_kb"] = RssKb();
    state.counters["growth_kb"] = RssKb() - warm_rss;
  }
  HistoryDB::getInstance().deinitialize();
  BHManager::getInstance().clear();
  Logger::Destroy();
}
BENCHMARK(BM_HourOfNotifications)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
