// The GUI's shared state under load: HistoryDB::updateFileEntry with the
// rotation at 51 rows (goal: at least 1,000 a second), beside the same
// transactions piped through the sqlite3 program; the memory of 10^6
// queued notifications; WorkerInfoManager::update with 1,000 transfers.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "gui-data/history-db.h"
#include "lib/platform/known-folders.h"
#include "libui/worker-info-mgr.h"

namespace {

std::string FreshFolder(const char* name) {
  const std::string root = platform::TempDir() + "/" + name;
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ::chmod(root.c_str(), 0700);
  return root;
}

HistoryEntry Sample(int i) {
  HistoryEntry e;
  e.session_id = 3;
  e.name = ustring("report-" + std::to_string(i) + ".txt");
  e.path = ustring("/home/u/Sync/docs/report-" + std::to_string(i) + ".txt");
  e.sync_folder = ustring("/home/u/Sync");
  e.update_time = 1700000000 + i;
  e.action = 0x11;
  return e;
}

void BM_HistoryInsertWithRotation(benchmark::State& state) {
  const std::string file = FreshFolder("history-bench") + "/history.sqlite";
  HistoryDB db;
  if (db.initialize(ustring(file)) != 0 || db.setRotateCount(50) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  int i = 0;
  for (int k = 0; k < 51; ++k) (void)db.updateFileEntry(Sample(i++));
  for (auto _ : state) {
    if (db.updateFileEntry(Sample(i++)) != 0) state.SkipWithError("insert failed");
  }
  state.counters["inserts_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  db.deinitialize();
}
BENCHMARK(BM_HistoryInsertWithRotation)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same transactions through the sqlite3 program: one script of N
// inserts, each with its count and rotation, timed whole.
void BM_HistoryInsertThroughSqlite3Cli(benchmark::State& state) {
  const std::string folder = FreshFolder("history-bench-cli");
  const std::string file = folder + "/history.sqlite";
  {
    HistoryDB db;
    if (db.initialize(ustring(file)) != 0 || db.setRotateCount(50) != 0) {
      state.SkipWithError("open failed");
      return;
    }
    db.deinitialize();
  }
  const int n = static_cast<int>(state.range(0));
  const std::string script = folder + "/inserts.sql";
  {
    std::ofstream out(script);
    out << "PRAGMA synchronous = NORMAL;\n";
    for (int i = 0; i < n; ++i) {
      out << "BEGIN; INSERT INTO history_table (session_id, action, update_time, is_dir, name, path, opt, sync_folder)"
             " VALUES (3, 17, " << 1700000000 + i << ", 0, 'report-" << i << ".txt', '/home/u/Sync/docs/report-" << i
          << ".txt', '', '/home/u/Sync');"
             " UPDATE config_table SET value = value + 1 WHERE key = 'update_cnt';"
             " DELETE FROM history_table WHERE id < (SELECT max(id) FROM history_table) -"
             " (SELECT value FROM config_table WHERE key = 'rotate_cnt'); COMMIT;\n";
    }
  }
  const std::string command = "sqlite3 '" + file + "' < '" + script + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 failed");
  }
  state.counters["inserts_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HistoryInsertThroughSqlite3Cli)->Arg(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long total = 0;
  long resident = 0;
  statm >> total >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_MillionQueuedNotifications(benchmark::State& state) {
  for (auto _ : state) {
    NotificationList list;
    const long before = ResidentKiB();
    FileNotifyEntry e;
    e.type = 0x11;
    e.session_id = 3;
    for (int i = 0; i < 1000000; ++i) {
      e.path = "/home/u/Sync/docs/file-" + std::to_string(i) + ".txt";
      list.append(e);
    }
    state.counters["resident_MiB"] = static_cast<double>(ResidentKiB() - before) / 1024.0;
    list.clear();
  }
}
BENCHMARK(BM_MillionQueuedNotifications)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WorkerUpdateThousandTransfers(benchmark::State& state) {
  int64_t now = 0;
  WorkerInfoManager mgr([&now] { return now; });
  WorkerInfoMap fresh;
  for (int i = 0; i < 1000; ++i) {
    WorkerInfo w;
    w.session_id = 1 + i % 4;
    w.file_name = "/home/u/Sync/docs/file-" + std::to_string(i) + ".bin";
    w.action = "uploading";
    w.total_bytes = 1 << 30;
    fresh[{w.session_id, w.file_name}] = w;
  }
  for (auto _ : state) {
    now += 1000;
    for (auto& [key, w] : fresh) w.trans_bytes += 4096;
    mgr.update(fresh);
  }
}
BENCHMARK(BM_WorkerUpdateThousandTransfers)->Unit(benchmark::kMicrosecond);

}  // namespace

