// The system database at 100 stored connections, as the status paths use
// it: getConnectionEntryList and setConnectionStatus on every change of a
// connection's status. Each beside a bare SQLite peer in the same run (one
// statement prepared once, the same columns), and each again while another
// connection to the file, as the updater's, keeps taking read transactions:
// in SQLite's default rollback journal a reader's shared lock makes a
// writer wait (the busy handler), readers never wait for each other.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "gui-data/system-db.h"
#include "lib/platform/known-folders.h"

namespace {

constexpr int kConnections = 100;
constexpr const char* kAllColumns =
    "SELECT id, conn_mode, server_name, server_ip, server_port, fernconn_mode, username, bh_id, session, "
    "protocol_version, computer_name, use_ssl, use_proxy, use_system_proxy, proxy_ip, proxy_port, "
    "proxy_username, proxy_password, proxy_domain, proxy_host, use_tunnel, tunnel_ip, tunnel_port, linked, "
    "status, error, package_version, major, minor, ssl_allow_untrust, user_uid, user_gid, user_is_admin, "
    "ssl_signature FROM connection_table;";

std::string FreshDb() {
  const std::string root = platform::TempDir() + "/system-db-bench";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  ::chmod(root.c_str(), 0700);
  return root + "/sys.sqlite";
}

// A fresh file with kConnections rows, open in SystemDB. False on failure.
bool OpenWithConnections(std::string* path) {
  SystemDB::deinitialize();
  *path = FreshDb();
  if (SystemDB::initialize(ustring(*path)) != 0) return false;
  for (int i = 0; i < kConnections; ++i) {
    ConnectionInfo conn;
    conn.server_name = ustring("nas-" + std::to_string(i) + ".example.test");
    conn.server_ip = ustring("127.0.0.1");
    conn.bh_id = ustring("bh-" + std::to_string(i));
    conn.session = ustring("session-token-" + std::to_string(i));
    conn.ssl_signature = ustring("ab:cd:ef");
    conn.ssl_certificate_sha256 = ustring(std::string(64, 'a'));
    ProxyInfo proxy;
    proxy.password = "proxy-password";
    TunnelInfo tunnel;
    if (SystemDB::setConnectionEntry(conn, proxy, tunnel) != 0) return false;
  }
  return true;
}

// The updater's connection: takes one read transaction after another,
// holding each over a whole read of the table, until stopped.
class HoldingReader {
 public:
  explicit HoldingReader(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
    sqlite3_busy_timeout(db_, 300000);
    thread_ = std::thread([this] {
      while (!stop_.load(std::memory_order_relaxed)) {
        sqlite3_exec(db_, "BEGIN; SELECT count(*), max(length(session)) FROM connection_table;"
                          "SELECT * FROM connection_table; COMMIT;",
                     nullptr, nullptr, nullptr);
      }
    });
  }
  ~HoldingReader() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
  std::atomic<bool> stop_{false};  // only tells the thread to end
  std::thread thread_;
};

void BM_SystemDB_GetConnectionEntryList(benchmark::State& state) {
  std::string path;
  if (!OpenWithConnections(&path)) {
    state.SkipWithError("setup failed");
    return;
  }
  std::unique_ptr<HoldingReader> reader;
  if (state.range(0) != 0) reader = std::make_unique<HoldingReader>(path);
  QList<ConnectionEntry> list;
  for (auto _ : state) {
    if (SystemDB::getConnectionEntryList(&list) != 0 || list.size() != kConnections) state.SkipWithError("read");
  }
  state.SetItemsProcessed(state.iterations());
  reader.reset();
  SystemDB::deinitialize();
}
BENCHMARK(BM_SystemDB_GetConnectionEntryList)->ArgName("updater_reading")->Arg(0)->Arg(1)->UseRealTime();

void BM_SystemDB_SetConnectionStatus(benchmark::State& state) {
  std::string path;
  if (!OpenWithConnections(&path)) {
    state.SkipWithError("setup failed");
    return;
  }
  std::unique_ptr<HoldingReader> reader;
  if (state.range(0) != 0) reader = std::make_unique<HoldingReader>(path);
  int n = 0;
  for (auto _ : state) {
    if (SystemDB::setConnectionStatus(static_cast<uint64_t>(n % kConnections + 1), n) != 0) {
      state.SkipWithError("write");
    }
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  reader.reset();
  SystemDB::deinitialize();
}
BENCHMARK(BM_SystemDB_SetConnectionStatus)->ArgName("updater_reading")->Arg(0)->Arg(1)->UseRealTime();

// The peer: bare SQLite on the same file, statements prepared once.
void BM_BareSqlite_SelectAllColumns(benchmark::State& state) {
  std::string path;
  if (!OpenWithConnections(&path)) {
    state.SkipWithError("setup failed");
    return;
  }
  SystemDB::deinitialize();
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kAllColumns, -1, &stmt, nullptr);
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 34; ++c) benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
      ++rows;
    }
    sqlite3_reset(stmt);
    if (rows != kConnections) state.SkipWithError("read");
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_BareSqlite_SelectAllColumns)->UseRealTime();

void BM_BareSqlite_UpdateStatus(benchmark::State& state) {
  std::string path;
  if (!OpenWithConnections(&path)) {
    state.SkipWithError("setup failed");
    return;
  }
  SystemDB::deinitialize();
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "UPDATE connection_table SET status = ? WHERE id = ?;", -1, &stmt, nullptr);
  int n = 0;
  for (auto _ : state) {
    sqlite3_bind_int(stmt, 1, n);
    sqlite3_bind_int(stmt, 2, n % kConnections + 1);
    if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError("write");
    sqlite3_reset(stmt);
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_BareSqlite_UpdateStatus)->UseRealTime();

// ---- task rows: the prefix tests at 1,000 tasks ----
//
// isSyncFolderConflict (the wizard's check of a new folder, which no task
// holds, so every row is compared) and getConnectionEntryAndViewIdByPath
// (the shell's lookup of a file's task), each a scan of session_table.

constexpr int kTasks = 1000;

// A fresh file with one connection and kTasks enabled tasks at
// /home/u/tasks/t<i>, open in SystemDB. False on failure.
bool OpenWithTasks() {
  SystemDB::deinitialize();
  if (SystemDB::initialize(ustring(FreshDb())) != 0) return false;
  ConnectionInfo conn;
  conn.bh_id = ustring("bh");
  conn.session = ustring("session-token");
  ProxyInfo proxy;
  proxy.password = "proxy-password";
  TunnelInfo tunnel;
  if (SystemDB::setConnectionEntry(conn, proxy, tunnel) != 0) return false;
  for (int i = 0; i < kTasks; ++i) {
    SessionInfo task;
    task.conn_id = conn.conn_id;
    task.view_id = 7;
    task.share_name = ustring("photos");
    task.remote_path = ustring("/t" + std::to_string(i));
    task.sync_folder = ustring("/home/u/tasks/t" + std::to_string(i));
    if (SystemDB::addNewSessionInfo(task) != 0) return false;
  }
  return true;
}

void BM_SystemDB_IsSyncFolderConflict(benchmark::State& state) {
  if (!OpenWithTasks()) {
    state.SkipWithError("setup failed");
    return;
  }
  const ustring folder("/home/u/new-folder");
  for (auto _ : state) {
    bool conflict = true;
    if (SystemDB::isSyncFolderConflict(folder, &conflict, {}) != 0 || conflict) state.SkipWithError("conflict");
  }
  state.SetItemsProcessed(state.iterations());
  SystemDB::deinitialize();
}
BENCHMARK(BM_SystemDB_IsSyncFolderConflict)->UseRealTime();

void BM_SystemDB_GetConnectionEntryAndViewIdByPath(benchmark::State& state) {
  if (!OpenWithTasks()) {
    state.SkipWithError("setup failed");
    return;
  }
  const ustring path("/home/u/tasks/t500/2019/summer/img_0001.jpg");
  for (auto _ : state) {
    ConnectionEntry entry;
    uint64_t view_id = 0;
    ustring remote, relative;
    if (SystemDB::getConnectionEntryAndViewIdByPath(path, &entry, &view_id, &remote, &relative) != 0 ||
        relative != ustring("2019/summer/img_0001.jpg")) {
      state.SkipWithError("lookup");
    }
  }
  state.SetItemsProcessed(state.iterations());
  SystemDB::deinitialize();
}
BENCHMARK(BM_SystemDB_GetConnectionEntryAndViewIdByPath)->UseRealTime();

}  // namespace
