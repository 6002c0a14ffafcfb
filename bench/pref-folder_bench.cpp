// The settings window's backup-source page over 50 stored tasks of 20
// excluded sub-folders each (30 sub-folders per task folder): opening the
// page (a fresh page shown: the tree, every task's folder checked, every
// filter file read and its exclusions unchecked, the shared folders),
// beside `find ROOT -type d` over the same folders (one process per run,
// its output discarded); and an apply that adds 10 new folders while the
// stand-in NAS delays every folder creation by 1 s ("delay_ms.upload=1000"):
// the GUI thread's stall (the apply runs on it from start to end), beside
// ten `nas-client mkdir` of folders at the same place under the same delay.
// Offscreen platform, real time, the trees under build/bench-tmp.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/gui-standin.h"
#include "gui-data/server-view.h"
#include "gui-data/system-db.h"
#include "lib/platform/child-process.h"
#include "libui/app-folders.h"
#include "libui/share-monitor.h"
#include "ui-backup/settings/pref-folder.h"
#include "ui-backup/wizard/backup-chooser.h"
#include "ui-backup/wizard/task-creation.h"

namespace {

constexpr int kTasks = 50;
constexpr int kExcludedPerTask = 20;
constexpr int kCheckedPerTask = 10;
constexpr int kNewFolders = 10;

class Fixture {
 public:
  Fixture() {
    if (!standin_.ok()) return;
    const std::string dir = standin_.dir();
    folders_ = standin_.MakeProgramFolders();
    root_ = QString::fromStdString(dir + "/src");
    QDir().mkpath(root_);
    root_ = QFileInfo(root_).canonicalFilePath();
    setenv("LARKSPAN_LOCAL_ROOTS", root_.toUtf8().constData(), 1);
    setenv("HOME", root_.toUtf8().constData(), 1);
    if (SystemDB::initialize(ustring(folders_.data.toStdString() + "/db/sys.sqlite")) != 0) return;
    // Stored as the wizard stores it: signed in, without the password.
    ConnectionInfo info = standin_.entry().conn_info;
    info.password = ustring();
    info.linked = 1;
    if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) != 0 || info.conn_id == 0) return;
    std::list<View> views;
    if (ProBHGetListViewBySession(&views, info, ProxyInfo(), TunnelInfo(), nullptr) != 0) return;
    std::list<ServerView> rows;
    for (const View& view : views) rows.push_back(viewToServerView(view));
    if (SystemDB::setServerViewList(info.conn_id, rows) != 0) return;
    if (SystemDB::setBackupRemotePath(ustring("home/Backup/bench-pc")) != 0) return;
    for (int t = 0; t < kTasks; ++t) {
      const QString folder = root_ + QString("/task%1").arg(t, 2, 10, QChar('0'));
      BackupSyncPath path{folder, {}};
      for (int e = 0; e < kExcludedPerTask + kCheckedPerTask; ++e) {
        const QString sub = QString("/sub%1").arg(e, 2, 10, QChar('0'));
        QDir().mkpath(folder + sub);
        if (e < kExcludedPerTask) path.excluded << sub;
      }
      // The rows and filters the wizard would have made; their server
      // folders take no part in a load.
      SessionInfo task;
      task.conn_id = info.conn_id;
      task.share_name = ustring("home");
      task.view_id = 1;
      task.remote_path = ustring("/Backup/bench-pc" + folder.toStdString());
      task.sync_folder = ustring(folder.toStdString());
      task.sync_direction = 1;
      if (SystemDB::addNewSessionInfo(task) != 0 || updateSessionFilter(folders_, task.id, path) != 0) return;
    }
    ok_ = true;
  }
  ~Fixture() { SystemDB::deinitialize(); }

  // A fresh page in a window of the settings window's page size, shown
  // (which loads it).
  std::unique_ptr<QWidget> OpenPage(FolderSettingPage** page) {
    auto host = std::make_unique<QWidget>();
    host->setFixedSize(620, 336);
    *page = new FolderSettingPage(host.get(), folders_);
    (*page)->setFixedSize(620, 336);
    host->show();
    return host;
  }

  QString NextNewFolder() {
    const QString folder = root_ + "/new" + QString::number(++made_);
    QDir().mkpath(folder + "/inside");
    return folder;
  }

  benchstandin::GuiStandin standin_{"pref-folder"};
  AppFolders folders_;
  QString root_;
  int made_ = 0;
  bool ok_ = false;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_OpenPageWith50Tasks(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no fixture");
    return;
  }
  for (auto _ : state) {
    FolderSettingPage* page = nullptr;
    std::unique_ptr<QWidget> host = f.OpenPage(&page);
    if (page->chooser()->chosenFolders().size() != kTasks) {
      state.SkipWithError("the tasks did not load");
      return;
    }
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenPageWith50Tasks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_FindOverTheTaskFolders(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no fixture");
    return;
  }
  for (auto _ : state) {
    platform::ProgramResult r;
    if (platform::RunProgram({"find", f.root_.toStdString(), "-type", "d"}, "", &r) != 0 || r.exit_code != 0) {
      state.SkipWithError("find failed");
      return;
    }
  }
}
BENCHMARK(BM_FindOverTheTaskFolders)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ApplyAdding10FoldersStallsTheGuiThread(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no fixture");
    return;
  }
  std::ofstream(f.standin_.dir() + "/faults.conf") << "delay_ms.upload=1000\n";
  for (auto _ : state) {
    state.PauseTiming();
    FolderSettingPage* page = nullptr;
    std::unique_ptr<QWidget> host = f.OpenPage(&page);
    for (int i = 0; i < kNewFolders; ++i) (void)page->chooser()->checkPath(f.NextNewFolder());
    const int before = page->chooser()->chosenFolders().size();
    state.ResumeTiming();
    page->apply();
    state.PauseTiming();
    host.reset();
    host = f.OpenPage(&page);
    if (page->tasks().size() != before) {
      state.SkipWithError("the new tasks were not made");
      return;
    }
    host.reset();
    state.ResumeTiming();
  }
  std::ofstream(f.standin_.dir() + "/faults.conf") << "";
}
BENCHMARK(BM_ApplyAdding10FoldersStallsTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_TenNasClientMkdir(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no fixture");
    return;
  }
  std::ofstream(f.standin_.dir() + "/faults.conf") << "delay_ms.upload=1000\n";
  for (auto _ : state) {
    state.PauseTiming();
    QStringList remotes;
    for (int i = 0; i < kNewFolders; ++i) remotes << "/Backup/bench-pc" + f.NextNewFolder();
    state.ResumeTiming();
    for (const QString& remote : remotes) {
      std::string error;
      if (!f.standin_.NasClientMkdir(remote.toStdString(), &error)) {
        state.SkipWithError(("nas-client failed: " + error).c_str());
        return;
      }
    }
  }
  std::ofstream(f.standin_.dir() + "/faults.conf") << "";
}
BENCHMARK(BM_TenNasClientMkdir)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
