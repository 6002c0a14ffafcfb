// The start-up delay of larkspan-ui's data upgrade on stored data of an
// older release with 100 backup tasks, each with a 50 MiB event database:
// from release 14 (the step removes every task's event database, the later
// steps copy "sys.sqlite" each) and from release 15 (two steps copy every
// event database whole, the engine's log checkpointed first, then rename
// the copy into place). Beside it, the peer: cp of the same event
// databases, with and without a sync of the copies (each copy of the
// upgrade is on disk before it replaces its file). The release-15 run
// copies every database twice, so its budget is about twice the peer's.
//
// The folders (about 5 GiB) are made once under the temporary folder and
// removed at the end; each iteration puts the older "sys.sqlite" back
// outside the timing (and, for release 14, the removed databases, as hard
// links of one file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui-data/client-updater-core.h"
#include "gui-data/testing/release-fixtures.h"
#include "lib/platform/known-folders.h"
#include "lib/testing/shell.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTasks = 100;
constexpr int64_t kEventDbBytes = 50ll << 20;

using larkspan::testing::Quote;
using larkspan::testing::RunSqliteScript;

struct Fixture {
  std::string dir;                 // empty: could not be made
  std::string event_db;            // the 50 MiB event database of release 15
  std::vector<std::string> roots;  // [0] release 14, [1] release 15
  int64_t event_bytes = 0;         // all tasks' event databases together

  std::string data(int release) const { return roots[release - 14] + "/data"; }
  std::string saved_system_db(int release) const { return dir + "/sys-" + std::to_string(release) + ".sqlite"; }

  ~Fixture() {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

std::string TaskRows(int release) {
  std::string sql = "BEGIN;\nINSERT INTO connection_table (id, server_name) VALUES (1, 'nas');\n";
  for (int id = 1; id <= kTasks; ++id) {
    const std::string n = std::to_string(id);
    sql += release == 14
               ? "INSERT INTO session_table (id, conn_id, share_name, view_id, sync_folder, attribute) VALUES (" + n +
                     ", 1, 'home', " + n + ", '/home/user/folder" + n + "/', 2);\n"
               : "INSERT INTO session_table (id, conn_id, share_name, view_id, sync_folder, is_read_only, "
                 "is_daemon_enable) VALUES (" +
                     n + ", 1, 'home', " + n + ", '/home/user/folder" + n + "/', 0, 1);\n";
  }
  return sql + "COMMIT;\n";
}

// Puts the removed event databases of the release-14 root back, as hard
// links of the one file, with their "sign" folders.
bool RestoreRelease14Tasks(const Fixture& f) {
  for (int id = 1; id <= kTasks; ++id) {
    const std::string task = f.data(14) + "/session/" + std::to_string(id);
    std::error_code ec;
    fs::create_directories(task + "/db", ec);
    fs::create_directories(task + "/sign/00", ec);
    if (!fs::exists(task + "/db/event-db.sqlite")) fs::create_hard_link(f.event_db, task + "/db/event-db.sqlite", ec);
    if (ec) return false;
  }
  std::ofstream(f.data(14) + "/db/filter.sqlite") << "";
  return true;
}

const Fixture& TheFixture() {
  static const Fixture fixture = [] {
    Fixture f;
    const std::string dir = platform::TempDir() + "/upgrade-steps-bench-" + std::to_string(getpid());
    fs::remove_all(dir);
    fs::create_directories(dir);
    f.dir = dir;
    // One event database of release 15 grown to 50 MiB of file records.
    f.event_db = dir + "/event-db.sqlite";
    if (!RunSqliteScript(f.event_db, upgrade_testing::EventDbSql(15, "5", "'1'"))) {
      f.dir.clear();
      return f;
    }
    while (static_cast<int64_t>(fs::file_size(f.event_db)) < kEventDbBytes) {
      if (!RunSqliteScript(f.event_db,
                  "WITH RECURSIVE c(i) AS (SELECT (SELECT max(id) FROM event_table) + 1 UNION ALL SELECT i + 1 "
                  "FROM c WHERE i < (SELECT max(id) FROM event_table) + 50000) INSERT INTO event_table (fileType, "
                  "isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, fileCheckSum, path) SELECT "
                  "1, 1, i, i, i, 1700000000, 1700000000, hex(randomblob(32)), '/folder/' || (i % 97) || '/file-' "
                  "|| i FROM c;\n")) {
        f.dir.clear();
        return f;
      }
    }
    for (int release : {14, 15}) {
      const std::string root = dir + "/root-" + std::to_string(release) + "/LarkspanBackup";
      f.roots.push_back(root);
      const std::string data = root + "/data";
      fs::create_directories(data + "/db");
      if (!RunSqliteScript(data + "/db/sys.sqlite", upgrade_testing::SystemDbSql(release) + TaskRows(release))) {
        f.dir.clear();
        return f;
      }
      fs::copy_file(data + "/db/sys.sqlite", f.saved_system_db(release));
      for (int id = 1; id <= kTasks; ++id) {
        const std::string task = data + "/session/" + std::to_string(id);
        fs::create_directories(task + "/db");
        fs::create_directories(task + "/conf");
        std::ofstream(task + "/conf/blacklist.filter") << "[File]\nblack_ext = \"tmp\"\n";
        if (release == 15) {
          fs::copy_file(f.event_db, task + "/db/event-db.sqlite");
          f.event_bytes += static_cast<int64_t>(fs::file_size(f.event_db));
        }
      }
    }
    if (!RestoreRelease14Tasks(f)) f.dir.clear();
    return f;
  }();
  return fixture;
}

UpgradeFolders FoldersOf(const std::string& root) {
  UpgradeFolders folders;
  folders.root = ustring(root);
  folders.legacy = ustring(root + "/../Larkspan");
  folders.roaming = ustring(root + "/../roaming/Larkspan");
  return folders;
}

void UpgradeFrom(benchmark::State& state, int release) {
  const Fixture& f = TheFixture();
  if (f.dir.empty()) {
    state.SkipWithError("cannot make the folders (sqlite3 missing, or no room for 5 GiB?)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(f.saved_system_db(release), f.data(release) + "/db/sys.sqlite",
                  fs::copy_options::overwrite_existing);
    if (release == 14 && !RestoreRelease14Tasks(f)) {
      state.SkipWithError("cannot put the tasks' databases back");
      return;
    }
    if (release == 15) std::ofstream(f.data(15) + "/db/history.sqlite") << "";
    state.ResumeTiming();
    ClientUpdaterCore core(FoldersOf(f.roots[release - 14]));
    if (core.Update() != 0) {
      state.SkipWithError("the upgrade failed");
      return;
    }
  }
  state.counters["tasks"] = kTasks;
  state.counters["event_db_MiB"] = static_cast<double>(fs::file_size(f.event_db)) / (1 << 20);
  // Each of the two steps copies every event database once.
  if (release == 15) state.SetBytesProcessed(state.iterations() * 2 * f.event_bytes);
}

void BM_UpgradeFromRelease14(benchmark::State& state) { UpgradeFrom(state, 14); }
BENCHMARK(BM_UpgradeFromRelease14)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UpgradeFromRelease15(benchmark::State& state) { UpgradeFrom(state, 15); }
BENCHMARK(BM_UpgradeFromRelease15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: cp of every task's event database of the release-15 root to a
// sibling; with the argument 1 the copies are synced (sync FILE...) before
// the clock stops.
void BM_CpOfTheSameEventDatabases(benchmark::State& state) {
  const Fixture& f = TheFixture();
  if (f.dir.empty()) {
    state.SkipWithError("cannot make the folders");
    return;
  }
  const std::string session = f.data(15) + "/session";
  const std::string copy = "for d in " + Quote(session) + "/*/db; do cp \"$d/event-db.sqlite\" \"$d/copy.sqlite\"; done";
  const std::string sync = state.range(0) != 0 ? " && sync " + Quote(session) + "/*/db/copy.sqlite" : "";
  for (auto _ : state) {
    if (std::system((copy + sync).c_str()) != 0) {
      state.SkipWithError("cp failed");
      return;
    }
    state.PauseTiming();
    (void)std::system(("rm -f " + Quote(session) + "/*/db/copy.sqlite").c_str());
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * f.event_bytes);
}
BENCHMARK(BM_CpOfTheSameEventDatabases)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
