// The start-up's data upgrade on an up-to-date per-user folder with 100
// backup tasks: what every start of larkspan-ui waits for before it opens
// its databases (the eight release checks, the old layout's names, the
// removed tasks' folders). Beside it, the peer: the sqlite3 program opening
// the same "sys.sqlite" and reading its release once.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui-data/client-updater-core.h"
#include "gui-data/system-db.h"
#include "lib/platform/known-folders.h"

namespace {

constexpr int kTasks = 100;

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The per-user folders, made once: "sys.sqlite" at release 22 with kTasks
// task rows and their folders, each with an event database, and checked
// by one run. "" on failure.
const std::string& Home() {
  static const std::string home = [] {
    namespace fs = std::filesystem;
    const std::string dir = platform::TempDir() + "/upgrade-data-bench";
    fs::remove_all(dir);
    const std::string data = dir + "/LarkspanBackup/data";
    fs::create_directories(data + "/db");
    // The program's own creation script, then the task rows.
    if (SystemDB::initialize(ustring(data + "/db/sys.sqlite")) != 0) return std::string();
    SystemDB::deinitialize();
    std::string sql = "BEGIN;";
    for (int id = 1; id <= kTasks; ++id) {
      sql += "INSERT INTO session_table (id, share_name, sync_folder) VALUES (" + std::to_string(id) +
             ", 'home', '/home/user/folder" + std::to_string(id) + "/');";
      fs::create_directories(data + "/session/" + std::to_string(id) + "/db");
      std::ofstream(data + "/session/" + std::to_string(id) + "/db/event-db.sqlite") << "";
    }
    sql += "COMMIT;";
    std::ofstream(dir + "/make.sql") << sql;
    const std::string command = "sqlite3 " + Quote(data + "/db/sys.sqlite") + " < " + Quote(dir + "/make.sql");
    if (std::system(command.c_str()) != 0) return std::string();
    UpgradeFolders folders;
    folders.root = ustring(dir + "/LarkspanBackup");
    folders.legacy = ustring(dir + "/Larkspan");
    folders.roaming = ustring(dir + "/roaming/Larkspan");
    return ClientUpdaterCore(folders).Update() == 0 ? dir : std::string();
  }();
  return home;
}

void BM_UpdateUpToDateRoot(benchmark::State& state) {
  const std::string& home = Home();
  if (home.empty()) {
    state.SkipWithError("cannot make the folders (sqlite3 missing?)");
    return;
  }
  UpgradeFolders folders;
  folders.root = ustring(home + "/LarkspanBackup");
  folders.legacy = ustring(home + "/Larkspan");
  folders.roaming = ustring(home + "/roaming/Larkspan");
  for (auto _ : state) {
    ClientUpdaterCore core(folders);
    if (core.Update() != 0) {
      state.SkipWithError("the upgrade failed");
      return;
    }
  }
}
BENCHMARK(BM_UpdateUpToDateRoot)->Unit(benchmark::kMillisecond);

// The peer: one process of the sqlite3 program opening the database and
// reading the release, as a user's script would.
void BM_Sqlite3ProgramOpensTheSameDatabase(benchmark::State& state) {
  const std::string& home = Home();
  if (home.empty()) {
    state.SkipWithError("cannot make the folders (sqlite3 missing?)");
    return;
  }
  const std::string command = "sqlite3 " + Quote(home + "/LarkspanBackup/data/db/sys.sqlite") +
                              " \"SELECT value FROM system_table WHERE key = 'release_version';\" > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
}
BENCHMARK(BM_Sqlite3ProgramOpensTheSameDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
