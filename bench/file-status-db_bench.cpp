// File-status writes as the engine makes them: every write opens the file,
// sets the pragmas, writes one row and closes. The notification handler
// does this on every done event, so compare items_per_second here with the
// files per second of an upload of small files: this must stay well above.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/file-status-db/file-status-db.h"
#include "lib/platform/known-folders.h"

namespace {

std::string FreshDb() {
  const std::string root = platform::TempDir() + "/file-status-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root + "/file-status.sqlite";
}

// One syncing row set and then removed per item, like a file that is
// marked while worked and dropped when done.
void BM_SetThenRemovePerFile(benchmark::State& state) {
  if (FileStatusDB::initialize(FreshDb()) != 0) {
    state.SkipWithError("initialize failed");
    return;
  }
  FileStatusInfo info;
  info.syncStatus = FSTAT_SYNCING;
  int64_t n = 0;
  for (auto _ : state) {
    info.path = "/home/user/Documents/folder/file-" + std::to_string(n++);
    benchmark::DoNotOptimize(FileStatusDB::setFileSyncStat(info));
    benchmark::DoNotOptimize(FileStatusDB::rmFileStatByPath(info.path));
  }
  state.SetItemsProcessed(state.iterations());
  FileStatusDB::destroy();
}
BENCHMARK(BM_SetThenRemovePerFile)->UseRealTime();

// A batch of 100 rows in one transaction, as a task start writes them.
void BM_BatchOf100(benchmark::State& state) {
  if (FileStatusDB::initialize(FreshDb()) != 0) {
    state.SkipWithError("initialize failed");
    return;
  }
  std::vector<FileStatusInfo> rows(100);
  int64_t n = 0;
  for (auto _ : state) {
    for (FileStatusInfo& row : rows) {
      row.path = "/home/user/p/" + std::to_string(n++);
      row.syncStatus = FSTAT_NO_PERM;
    }
    benchmark::DoNotOptimize(FileStatusDB::dumpFileSyncStat(rows));
  }
  state.SetItemsProcessed(state.iterations() * 100);
  FileStatusDB::destroy();
}
BENCHMARK(BM_BatchOf100)->UseRealTime();

}  // namespace

