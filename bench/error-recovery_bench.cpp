// The error recovery's costs:
// - the rebuild of one task's event table (drop, the engine's definition,
//   sync id 0, in one transaction) on an event database the engine's
//   FileEventDB made, holding 0, 10,000 or 100,000 rows; the time per task
//   is the time per iteration, including the database's opening.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "client/event-db.h"
#include "gui-data/connection-updater.h"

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

}  // namespace
