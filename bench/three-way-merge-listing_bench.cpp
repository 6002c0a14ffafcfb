// The merge helper's local and database listings over an unchanged tree of
// 100,000 files in 10,000 folders (100 first-level folders of 100 folders
// of 10 files), folder by folder as the rescan lists them, against `find`
// over the same tree and the same per-folder SQL run by the `sqlite3`
// shell. Files are made under the current folder (run from build/bench/).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/helpers/three-way-merge-helper.h"
#include "client/event-db.h"
#include "lib/platform/testing/child-process.h"

namespace {

// Times four ways of listing the same tree. GetTree provides the files on disk and the matching
// event_table rows as one shared Tree, and each benchmark gives up with an error unless its ok
// flag is set. Two benchmarks call ThreeWayMergeHelper folder by folder, one for the files on disk
// and one for the database rows; the other two start find and the sqlite3 shell as child processes
// over the same data. GetTree is called ahead of the timed loop, so building the tree is not
// measured.
constexpr int kTop = 100;
// This count includes the first-level folder itself, which is why GetTree adds only 99 below each:
// 100 * (1 + 99) = 10,000 folders, and 10 files in each make 100,000. The root gets no files of
// its own.
constexpr int kPerTop = 100;
constexpr int kFilesPerFolder = 10;

struct Tree {
  std::string root;                // holds "local" and "event-db.sqlite"
  std::vector<std::string> folders;  // task-relative, "/" first
  shared_pointer<FileEventDB> db;
  bool ok = false;
};

// Runs the prepared statement for one row; callers pass type 1 for a folder and 0 for a file. The
// reset makes the statement ready for the next row, and both parameters are bound again on each
// call.
bool Insert(sqlite3_stmt* insert, int type, const std::string& path) {
  sqlite3_bind_int(insert, 1, type);
  sqlite3_bind_text(insert, 2, path.c_str(), -1, SQLITE_TRANSIENT);
  const bool ok = sqlite3_step(insert) == SQLITE_DONE;
  sqlite3_reset(insert);
  return ok;
}

// Made once per process; left on disk for the next run.
Tree& GetTree() {
  static Tree tree = [] {
    Tree t;
    t.root = (std::filesystem::current_path() / "three-way-merge-bench").string();
    const std::string local = t.root + "/local";
    const std::string db_file = t.root + "/event-db.sqlite";
    // Has to be read before initialize is given the same path, because after that call the file
    // may exist even for a new tree.
    const bool made = std::filesystem::exists(db_file);
    t.folders.push_back("/");
    for (int a = 0; a < kTop; ++a) {
      const std::string top = "/t" + std::to_string(a);
      t.folders.push_back(top);
      for (int b = 0; b < kPerTop - 1; ++b) t.folders.push_back(top + "/f" + std::to_string(b));
    }
    t.db = new FileEventDB;
    if (t.db->initialize(ustring(db_file)) != 0) return t;
    if (!made) {
      sqlite3* db = nullptr;
      if (sqlite3_open(db_file.c_str(), &db) != SQLITE_OK) return t;
      // One transaction holds all 110,000 inserts; without it SQLite would commit each row on its
      // own.
      sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(db,
                         "INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, "
                         "localFileModTime, fileCheckSum, path) VALUES (?1, 1, 1, 1, 0, 1, 1000, 'sum', ?2);",
                         -1, &insert, nullptr);
      for (size_t i = 1; i < t.folders.size(); ++i) {
        const std::string& folder = t.folders[i];
        std::filesystem::create_directories(local + folder);
        Insert(insert, 1, folder);
        for (int f = 0; f < kFilesPerFolder; ++f) {
          const std::string file = folder + "/file" + std::to_string(f);
          std::ofstream(local + file).close();
          Insert(insert, 0, file);
        }
      }
      sqlite3_finalize(insert);
      sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    t.ok = true;
    return t;
  }();
  return tree;
}

ThreeWayMergeHelper::Context ContextFor(const Tree& tree) {
  ThreeWayMergeHelper::Context context;
  context.entry.local_path = ustring(tree.root + "/local");
  context.entry.remote_path = "/";
  context.entry.event_db = tree.db;
  return context;
}

void BM_LocalListings(benchmark::State& state) {
  Tree& tree = GetTree();
  if (!tree.ok) return state.SkipWithError("tree not made");
  ThreeWayMergeHelper::Context context = ContextFor(tree);
  size_t entries = 0;
  for (auto _ : state) {
    for (const std::string& folder : tree.folders) {
      // The folder has to be in the context before the helper is built from it.
      context.current_dir_info.m_path = ustring(folder);
      ThreeWayMergeHelper helper(context);
      ThreeWayMergeHelper::FileInfoList list;
      if (helper.GetLocalFileList(list) != 0) return state.SkipWithError("listing failed");
      ThreeWayMergeHelper::Sort(list);
      entries += list.size();
    }
  }
  state.counters["entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LocalListings)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindOverTheTree(benchmark::State& state) {
  Tree& tree = GetTree();
  if (!tree.ok) return state.SkipWithError("tree not made");
  for (auto _ : state) {
    platform::testing::ChildProcess find;
    // -mindepth 1 leaves out the local folder itself, so find prints only what lies below it.
    if (!find.Start("find '" + tree.root + "/local' -mindepth 1 -printf '%f %y %s %Ts\\n' >/dev/null", false)) {
      return state.SkipWithError("find did not start");
    }
    if (find.Wait() != 0) return state.SkipWithError("find failed");
  }
}
BENCHMARK(BM_FindOverTheTree)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DatabaseListings(benchmark::State& state) {
  Tree& tree = GetTree();
  if (!tree.ok) return state.SkipWithError("tree not made");
  ThreeWayMergeHelper::Context context = ContextFor(tree);
  size_t entries = 0;
  for (auto _ : state) {
    for (const std::string& folder : tree.folders) {
      context.current_dir_info.m_path = ustring(folder);
      ThreeWayMergeHelper helper(context);
      ThreeWayMergeHelper::FileInfoList list;
      if (helper.GetDBFileList(list) != 0) return state.SkipWithError("listing failed");
      entries += list.size();
    }
  }
  state.counters["entries"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DatabaseListings)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same per-folder statement, values inlined, in one sqlite3 script.
void BM_Sqlite3ShellListings(benchmark::State& state) {
  Tree& tree = GetTree();
  if (!tree.ok) return state.SkipWithError("tree not made");
  const std::string script = tree.root + "/listings.sql";
  {
    // The enclosing block closes the stream at its end, so the whole script is written out before
    // the shell reads it.
    std::ofstream out(script);
    for (const std::string& folder : tree.folders) {
      const std::string low = folder == "/" ? "/" : folder + "/";
      const std::string high = folder == "/" ? "0" : folder + "0";
      const std::string deeper = folder == "/" ? "/*/*" : folder + "/*/*";
      out << "SELECT * FROM event_table WHERE path >= '" << low << "' AND path < '" << high
          << "' AND path NOT GLOB '" << deeper << "' AND path != '" << folder << "' ORDER BY path DESC;\n";
    }
  }
  for (auto _ : state) {
    platform::testing::ChildProcess shell;
    // One shell process runs all 10,001 statements, so its start is counted once per iteration.
    if (!shell.Start("sqlite3 '" + tree.root + "/event-db.sqlite' < '" + script + "' >/dev/null", false)) {
      return state.SkipWithError("sqlite3 did not start");
    }
    if (shell.Wait() != 0) return state.SkipWithError("sqlite3 failed");
  }
}
BENCHMARK(BM_Sqlite3ShellListings)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
