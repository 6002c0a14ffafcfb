// Stage 11 of the legacy data upgrade on an older product folder of
// release 11 with one task whose event table eventinfo holds 10^6 rows:
// the system database rebuilt on its work copy, the event database
// converted whole on its copy (to event_table, version 8) and renamed into
// place, the filter database migrated. Beside it, the peer: the sqlite3
// program running the same event-database script on a copy of the same
// file. The stage also copies the event database once before and settles
// its log after, so its budget is the peer's plus one copy of the file.
//
// The fixture is made once under the temporary folder (the rows by the
// sqlite3 program) and removed at the end; each iteration puts the
// release-11 system and event databases back outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gui-data/client-updater-util.h"
#include "gui-data/client-updater-v2-v13.h"
#include "lib/testing/shell.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1000000;

using larkspan::testing::Quote;
using larkspan::testing::RunSqliteScript;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The event-database script, as the stage runs it, for the peer.
std::string EventScript() {
  return ReadText(std::string(LARKSPAN_SOURCE_DIR) + "/gui-data/testdata/legacy-stages/v11-event.sql");
}

struct Fixture {
  std::string dir;  // empty: could not be made
  std::string legacy, sys, event, saved_sys, saved_event;

  Fixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    base += "/legacy-stage11-bench-XXXXXX";
    if (mkdtemp(base.data()) == nullptr) return;
    dir = base;
    legacy = dir + "/Larkspan";
    sys = legacy + "/db/sys.sqlite";
    event = legacy + "/session/1/db/event-db.sqlite";
    saved_sys = dir + "/sys-11.sqlite";
    saved_event = dir + "/event-11.sqlite";
    fs::create_directories(legacy + "/db");
    fs::create_directories(legacy + "/session/1/db");
    fs::create_directories(legacy + "/session/1/conf");
    fs::create_directories(legacy + "/Larkspan.app/conf");
    std::ofstream(legacy + "/Larkspan.app/conf/force-hash-check-list.filter") << "*.psd\n";
    // The system database of release 11: its tables as stage 10 left them.
    const bool sys_ok = RunSqliteScript(
        saved_sys,
        "CREATE TABLE connection_table (id INTEGER primary key autoincrement, conn_mode INTEGER DEFAULT 0, "
        "server_name TEXT DEFAULT '', server_ip TEXT DEFAULT '', server_port INTEGER DEFAULT 0, fernconn_mode TEXT "
        "DEFAULT '', username TEXT COLLATE NOCASE DEFAULT '', bh_id TEXT DEFAULT '', session TEXT NOT NULL DEFAULT "
        "'', protocol_version INTEGER DEFAULT 0, computer_name TEXT DEFAULT '', use_ssl INTEGER DEFAULT 0, "
        "use_proxy INTEGER DEFAULT 0, use_system_proxy INTEGER DEFAULT 0, proxy_ip TEXT DEFAULT '', proxy_port "
        "INTEGER DEFAULT 0, proxy_username TEXT DEFAULT '', proxy_password TEXT DEFAULT '', proxy_domain TEXT "
        "DEFAULT '', proxy_host TEXT DEFAULT '', use_tunnel INTEGER DEFAULT 0, tunnel_ip TEXT DEFAULT '', "
        "tunnel_port INTEGER DEFAULT 0, linked INTEGER DEFAULT 0, status INTEGER DEFAULT 0, error INTEGER DEFAULT "
        "0, package_version INTEGER DEFAULT 0);\n"
        "CREATE TABLE session_table (id INTEGER primary key autoincrement, conn_id INTEGER DEFAULT 0, share_name "
        "TEXT COLLATE NOCASE DEFAULT '', attribute INTEGER DEFAULT 0, ctime DATATIME DEFAULT "
        "(strftime('%s','now')), view_id INTEGER DEFAULT 0, status INTEGER DEFAULT 0, error INTEGER DEFAULT 0, "
        "sync_folder TEXT DEFAULT '');\n"
        "CREATE TABLE system_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
        "INSERT INTO connection_table (id, server_name) VALUES (1, 'nas');\n"
        "INSERT INTO session_table (id, conn_id, share_name, sync_folder) VALUES (1, 1, 'home', '/nowhere/home/');\n"
        "INSERT INTO system_table VALUES ('release_version', 11);\n");
    // The event database of release 11 (eventinfo as stage 8 left it).
    const bool event_ok = RunSqliteScript(
        saved_event,
        "CREATE TABLE eventinfo (id integer primary key, fileType integer NOT NULL, isExist integer NOT NULL, "
        "syncID NUMERIC NOT NULL, maxSyncID NUMERIC NOT NULL, pDirID NUMERIC default NULL, fileSize NUMERIC NOT "
        "NULL, fileModTime NUMERIC NOT NULL, fileCheckSum text NOT NULL, baseName text NOT NULL, path text unique "
        "NOT NULL, filePrivilege text default NULL, updateClient text NOT NULL, signPath text default NULL, macHash "
        "text default NULL, windowsHash text default NULL, linuxHash text default NULL, quilHash text default NULL, "
        "inode INTEGER, execBit INTEGER DEFAULT 0);\n"
        "CREATE INDEX eventinfo_path_idx on eventinfo(path);\n"
        "CREATE TABLE config_table (key VARCHAR PRIMARY KEY ON CONFLICT IGNORE, value VARCHAR NOT NULL);\n"
        "INSERT INTO config_table VALUES ('version', 7);\n"
        "BEGIN;\n"
        "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < " +
            std::to_string(kRows) +
            ") INSERT INTO eventinfo (id, fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, "
            "fileCheckSum, baseName, path, updateClient, macHash, inode, execBit) SELECT i, 1, 1, i, i, i * 7, "
            "1700000000 + i, printf('%032x', i), 'f' || i || '.txt', 'docs/d' || (i / 1000) || '/f' || i || "
            "'.txt', 'pc', 'mh' || i, i, 0 FROM c;\n"
            "COMMIT;\n");
    if (!sys_ok || !event_ok) {
      fs::remove_all(dir);
      dir.clear();
    }
  }
  ~Fixture() {
    if (!dir.empty()) fs::remove_all(dir);
  }
  // The release-11 files back in place.
  void Restore() const {
    for (const std::string& path : {sys, event}) {
      for (const char* beside : {"", "-wal", "-shm", ".v11_backup"}) fs::remove(path + beside);
    }
    fs::copy_file(saved_sys, sys);
    fs::copy_file(saved_event, event);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_Stage11(benchmark::State& state) {
  const Fixture& f = TheFixture();
  if (f.dir.empty()) {
    state.SkipWithError("the fixture cannot be made (is sqlite3 on the PATH?)");
    return;
  }
  UpgradeFolders folders;
  folders.legacy = ustring(f.legacy);
  for (auto _ : state) {
    state.PauseTiming();
    f.Restore();
    state.ResumeTiming();
    ClientUpdater updater(folders);
    if (updater.UpdaterV11(updater.filterDBPath(), updater.sessionFolderPath()) != 0) {
      state.SkipWithError("stage 11 failed");
      return;
    }
  }
  state.counters["rows"] = kRows;
  state.counters["event_db_MiB"] = static_cast<double>(fs::file_size(f.saved_event)) / (1 << 20);
}

// The peer: the sqlite3 program running the same script on a copy.
void BM_Sqlite3ProgramScript(benchmark::State& state) {
  const Fixture& f = TheFixture();
  if (f.dir.empty()) {
    state.SkipWithError("the fixture cannot be made (is sqlite3 on the PATH?)");
    return;
  }
  const std::string script = f.dir + "/v11-event.sql";
  std::ofstream(script) << EventScript();
  const std::string copy = f.dir + "/peer.sqlite";
  for (auto _ : state) {
    state.PauseTiming();
    for (const char* beside : {"", "-wal", "-shm"}) fs::remove(copy + beside);
    fs::copy_file(f.saved_event, copy);
    state.ResumeTiming();
    if (std::system(("sqlite3 -batch " + Quote(copy) + " < " + Quote(script) + " > /dev/null").c_str()) != 0) {
      state.SkipWithError("sqlite3 failed");
      return;
    }
  }
  state.counters["rows"] = kRows;
}

BENCHMARK(BM_Stage11)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Sqlite3ProgramScript)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
