// The task event database: rows written per second against path depth and
// table size, and one folder's listing in large tables (by the index range
// the engine uses, and by the LIKE pattern it replaced, for comparison).
// Files are made under the current folder (run from build/bench/).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "client/event-db.h"

namespace {

// A folder of its own under the current folder, removed at the end.
class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (std::filesystem::current_path() / "event-db-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so tmpl holds the real name
    // afterwards. On failure path_ stays empty.
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    // An empty path means no folder was made, so there is nothing to remove. The error_code form
    // reports failure without throwing, which a destructor must not do.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Fills `file` (already in the layout) with `rows` rows spread over
// `folders` first-level folders, in one transaction.
bool Prefill(const std::string& file, int64_t rows, int folders) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return false;
  // One transaction around all inserts spares a commit per row, which would dominate the filling
  // of a million rows.
  sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, "
                     "localFileModTime, fileCheckSum, path) VALUES (?1, 1, 1, 1, 10, 1, 1, 'sum', ?2);",
                     -1, &insert, nullptr);
  char path[64];
  for (int f = 0; f < folders; ++f) {
    // The folders get rows of their own, with fileType 1 where the files below have 0. Padding to
    // four digits makes folder 500 "/p0500", the name the listing benchmarks ask for.
    snprintf(path, sizeof(path), "/p%04d", f);
    sqlite3_bind_int(insert, 1, 1);
    // SQLITE_TRANSIENT makes SQLite copy the text at once, as the next pass overwrites the buffer.
    sqlite3_bind_text(insert, 2, path, -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A stepped statement must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  for (int64_t i = 0; i < rows; ++i) {
    // Files go round the folders in turn: with 1000 folders, i = 1500 gives /p0500/f00001500.
    // 100,000 rows thus put 100 files in each folder.
    snprintf(path, sizeof(path), "/p%04d/f%08lld", static_cast<int>(i % folders), static_cast<long long>(i));
    sqlite3_bind_int(insert, 1, 0);
    sqlite3_bind_text(insert, 2, path, -1, SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  const bool ok = sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

void BM_WriteRow(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  const int64_t table_rows = state.range(1);
  BenchDir dir;
  const std::string file = dir.path() + "/db/event-db.sqlite";
  {
    // Prefill inserts into a table that must already exist, so this object makes the layout first.
    // Its scope ends before Prefill opens a connection of its own.
    FileEventDB layout;
    if (layout.initialize(ustring(file)) != 0) {
      state.SkipWithError("cannot open the database");
      return;
    }
  }
  if (!Prefill(file, table_rows, 1000)) {
    state.SkipWithError("cannot fill the database");
    return;
  }
  FileEventDB db;
  if (db.initialize(ustring(file)) != 0) {
    state.SkipWithError("cannot open the database");
    return;
  }
  std::string folder;
  // The file name is the last level, so depth 4 gives /w1/w2/w3 and then /n0, while depth 1 leaves
  // the folder empty.
  for (int d = 1; d < depth; ++d) folder += "/w" + std::to_string(d);
  int64_t n = 0;
  for (auto _ : state) {
    DBFileInfo row;
    row.fileType = DBFileInfo::FT_REGULAR_FILE;
    // The rising number makes each path new to the table, and no prefilled path starts with /w or
    // /n, so every write adds a row.
    row.path = folder + "/n" + std::to_string(n);
    row.syncID = static_cast<uint64_t>(n);
    row.maxSyncID = static_cast<uint64_t>(n);
    row.fileCheckSum = "c";
    if (db.setEventInfo(row) != 0) {
      state.SkipWithError("write failed");
      // SkipWithError marks the run as failed but does not leave the loop; the break does.
      break;
    }
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
// Twelve combinations run, each with a database filled anew before its timed loop.
BENCHMARK(BM_WriteRow)
    ->ArgsProduct({{1, 2, 4, 8}, {10000, 100000, 1000000}})
    ->ArgNames({"depth", "rows"})
    ->Unit(benchmark::kMicrosecond);

class ListingFixture {
 public:
  explicit ListingFixture(int64_t rows) {
    file_ = dir_.path() + "/db/event-db.sqlite";
    {
      FileEventDB layout;
      ok_ = layout.initialize(ustring(file_)) == 0;
    }
    // The steps depend on each other and stop at the first failure: layout, rows, then the
    // connection that the benchmark uses.
    ok_ = ok_ && Prefill(file_, rows, 1000) && db_.initialize(ustring(file_)) == 0;
  }
  bool ok() const { return ok_; }
  FileEventDB& db() { return db_; }
  const std::string& file() const { return file_; }

 private:
  // Members are destroyed in reverse order, so declaring the folder first keeps it in place until
  // db_ is gone.
  BenchDir dir_;
  std::string file_;
  bool ok_ = false;
  FileEventDB db_;
};

void BM_ListFolder(benchmark::State& state) {
  ListingFixture fixture(state.range(0));
  if (!fixture.ok()) {
    state.SkipWithError("cannot fill the database");
    return;
  }
  int64_t listed = 0;
  for (auto _ : state) {
    // A new buffer and list for each pass keep earlier results from piling up. The buffer comes
    // first because the list is built on it.
    StringBuffer buffer;
    FileList list(buffer);
    if (fixture.db().getFileListWithoutRecursive(&list, ustring("/p0500")) != 0) {
      state.SkipWithError("listing failed");
      break;
    }
    listed = static_cast<int64_t>(list.DirectoryCount());
    benchmark::DoNotOptimize(listed);
  }
  // Worked out from the row count, not from the listing: 100,000 rows over 1000 folders make 100
  // children.
  state.counters["children"] = static_cast<double>(state.range(0) / 1000);
}
BENCHMARK(BM_ListFolder)->Arg(100000)->Arg(1000000)->ArgName("rows")->Unit(benchmark::kMillisecond);

// The same folder by "path LIKE 'p/%' AND path NOT LIKE 'p/%/%'": a scan of
// the whole table.
void BM_ListFolderByLike(benchmark::State& state) {
  ListingFixture fixture(state.range(0));
  if (!fixture.ok()) {
    state.SkipWithError("cannot fill the database");
    return;
  }
  sqlite3* db = nullptr;
  sqlite3_open(fixture.file().c_str(), &db);
  sqlite3_stmt* select = nullptr;
  // The first pattern takes everything below the folder and the second drops what has a further
  // slash: /p0500/f00000500 stays, /p0500/a/b would not. Preparing once keeps SQL parsing out of
  // the timing.
  sqlite3_prepare_v2(db,
                     "SELECT fileType, localFileModTime, fileSize, aclHash, path FROM event_table WHERE isExist = 1 "
                     "AND path LIKE '/p0500/%' ESCAPE '\\' AND path NOT LIKE '/p0500/%/%' ESCAPE '\\';",
                     -1, &select, nullptr);
  for (auto _ : state) {
    int64_t rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) ++rows;
    sqlite3_reset(select);
    benchmark::DoNotOptimize(rows);
  }
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_ListFolderByLike)->Arg(100000)->Arg(1000000)->ArgName("rows")->Unit(benchmark::kMillisecond);

}  // namespace
