// How long the GUI thread stalls per new backup task at the end of the
// wizard (addBackupSyncPaths: the server folder made on the calling thread,
// then the task's row and filter file) while the stand-in NAS delays every
// folder creation by 1 s ("delay_ms.upload=1000"), beside `nas-client
// mkdir` of a folder at the same place under the same delay (a process of
// its own: sign-in with the password, one request). The difference is what
// the task creation adds to the server's answer: the client's connection
// and TLS handshake, the row, the filter copy. Offscreen platform, real
// time.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/gui-standin.h"
#include "gui-data/system-db.h"
#include "lib/platform/child-process.h"
#include "libui/app-folders.h"
#include "ui-backup/wizard/wizard.h"

namespace {

class Fixture {
 public:
  Fixture() {
    if (!standin_.ok()) return;
    const std::string dir = standin_.dir();
    std::ofstream(dir + "/faults.conf") << "delay_ms.upload=1000\n";
    folders_ = standin_.MakeProgramFolders();
    if (SystemDB::initialize(ustring(folders_.data.toStdString() + "/db/sys.sqlite")) != 0) return;
    standin_.entry().conn_info.conn_id = 1;
    ok_ = true;
  }
  ~Fixture() { SystemDB::deinitialize(); }

  // A fresh local folder for each task.
  QString NextFolder() {
    const QString folder = QString::fromStdString(standin_.dir()) + "/src/f" + QString::number(++made_);
    QDir().mkpath(folder);
    return QFileInfo(folder).canonicalFilePath();
  }

  benchstandin::GuiStandin standin_{"wizard-tasks"};
  AppFolders folders_;
  int made_ = 0;
  bool ok_ = false;
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_NewTaskStallsTheGuiThread(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    BackupSyncPath folder;
    folder.path = f.NextFolder();
    SessionInfo session;
    session.share_name = ustring("home");
    session.view_id = 1;
    session.remote_path = ustring("/Backup/bench-pc");
    state.ResumeTiming();
    if (addBackupSyncPaths(f.folders_, f.standin_.entry(), &session, folder) != 0) {
      state.SkipWithError("no task");
      return;
    }
  }
}
BENCHMARK(BM_NewTaskStallsTheGuiThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_NasClientMkdir(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.ok_) {
    state.SkipWithError("no stand-in");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::string remote = "/Backup/bench-pc" + f.NextFolder().toStdString();
    state.ResumeTiming();
    std::string error;
    if (!f.standin_.NasClientMkdir(remote, &error)) {
      state.SkipWithError(("nas-client failed: " + error).c_str());
      return;
    }
  }
}
BENCHMARK(BM_NasClientMkdir)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
