// The test of a task's event database before "add_session"
// (DBIntegrityCheck, PRAGMA integrity_check) on databases of 10^5 and 10^6
// rows shaped like the engine's event table (a path per row, indexed),
// beside PRAGMA quick_check on the same file: the engine manager's thread
// waits this long for each stored task at engine start.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>

#include "lib/testing/temp-dir.h"
#include "lib/ustring/ustring.h"
#include "libui/session-env.h"

namespace {

// One database per row count, made once per run under the build tree.
const std::string& EventDb(int rows) {
  static larkspan::testing::TempDir dir("session-env-bench");
  static std::map<int, std::string> made;
  auto it = made.find(rows);
  if (it != made.end()) return it->second;
  const std::string path = dir.path("event-" + std::to_string(rows) + ".sqlite");
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql =
      "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF; BEGIN;"
      "CREATE TABLE event_table (id INTEGER PRIMARY KEY, syncID INTEGER, path TEXT, fileCheckSum TEXT, "
      "isExist INTEGER);"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows) +
      ") INSERT INTO event_table (syncID, path, fileCheckSum, isExist) "
      "SELECT i, printf('/photos/%04d/%08d.jpg', i % 1000, i), printf('%032x', i * 2654435761), 1 FROM n;"
      "CREATE INDEX event_table_path_idx ON event_table(path);"
      "CREATE INDEX event_table_syncID_idx ON event_table(syncID);"
      "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return made.emplace(rows, path).first->second;
}

void BM_DBIntegrityCheck(benchmark::State& state) {
  const std::string& path = EventDb(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (DBIntegrityCheck(ustring(path)) != kDbSound) state.SkipWithError("not sound");
  }
  state.counters["MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
}
BENCHMARK(BM_DBIntegrityCheck)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuickCheck(benchmark::State& state) {
  const std::string& path = EventDb(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &stmt, nullptr);
    const bool ok = sqlite3_step(stmt) == SQLITE_ROW &&
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) == "ok";
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (!ok) state.SkipWithError("not sound");
  }
}
BENCHMARK(BM_QuickCheck)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
