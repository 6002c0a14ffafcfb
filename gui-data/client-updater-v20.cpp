/*
 * Supplies the shared release step with a callback for the event databases and the statement that
 * records release 21. For each work copy, updateSessionEventDB first reads the sync id and the
 * merge key, then writes. Both reads must come before the delete, which removes the very row that
 * helps decide whether the root is queued. The helpers log their own failures and return false, so
 * callers only pass the result on.
 */
#include "gui-data/client-updater-v20.h"

#include <sqlite3.h>

#include <memory>
#include <string>

#include "gui-data/client-updater-util.h"
#include "gui-data/sqlite-support.h"
#include "lib/log.h"

namespace {

constexpr const char* kLog = "client_updater_core";
constexpr const char* kSource = "client-updater-v20";

// The stored schema text, its padded column names included.
constexpr const char kCreateScanPathTable[] =
    "CREATE TABLE IF NOT EXISTS scan_path_table ( \tid                 INTEGER PRIMARY KEY, \tpath               "
    "TEXT UNIQUE NOT NULL, \tref_cnt            INTEGER DEFAULT 0);";
// The quoted '1' is stored as the integer 1, because ref_cnt has INTEGER affinity.
constexpr const char kQueueRoot[] = "INSERT OR IGNORE INTO scan_path_table (path, ref_cnt) VALUES ('/', '1');";
// A delete that matches no row still returns SQLITE_OK, so a database without the key passes too.
constexpr const char kDeleteMergeKey[] = "DELETE FROM config_table WHERE key = 'do_three_way_merge';";

// The values go in by position, so this relies on system_table having exactly two columns.
constexpr const char kReleaseStatement[] = "INSERT or REPLACE INTO system_table VALUES ('release_version', '21');";

// Text from sqlite3_mprintf comes from SQLite's allocator and must go back through sqlite3_free,
// not delete.
struct SqliteTextDeleter {
  void operator()(char* text) const { sqlite3_free(text); }
};

// Opens the existing `path`; false after "sqlite open Failed (%s)".
bool Open(const ustring& path, client_updater::Database* db) {
  std::string error;
  if (client_updater::OpenExistingDatabase(path, db, &error) != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite open Failed (%s)\n", error.c_str());
    return false;
  }
  return true;
}

// Prepares `sql` on `db`; false after "sqlite prepare Failed (%s)".
bool Prepare(sqlite3* db, const char* sql, gui_data::Statement* stmt) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  // Handed over before rc is checked, so both outcomes share one owner; after a failed prepare raw
  // is null.
  stmt->reset(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite prepare Failed (%s)\n", sqlite3_errmsg(db));
    return false;
  }
  return true;
}

}  // namespace

ClientUpdaterV20::ClientUpdaterV20(const ustring& data) : paths_(data) {}

int ClientUpdaterV20::CheckVersion() { return client_updater::CheckReleaseVersion(paths_.system_db, 20); }

bool ClientUpdaterV20::Update() {
  return client_updater::RunReleaseStep(
      paths_, kSource, "===== start Updater V20 =====", "===== finish Updater V20 =====",
      [this] { return client_updater::UpdateAllSessionEventDB(paths_.data, kSource, &updateSessionEventDB); },
      kReleaseStatement);
}

bool ClientUpdaterV20::readSyncId(const ustring& path, uint64_t* sync_id) {
  client_updater::Database db;
  if (!Open(path, &db)) return false;
  gui_data::Statement stmt;
  if (!Prepare(db.get(), "SELECT value FROM config_table WHERE key = 'sync_id';", &stmt)) return false;
  // Only a row will do: a database without its sync id is not one the
  // engine made.
  if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite step Failed (%s)\n", sqlite3_errmsg(db.get()));
    return false;
  }
  *sync_id = static_cast<uint64_t>(sqlite3_column_int64(stmt.get(), 0));
  return true;
}

// The cast runs in SQL: text '1' gives 1, and text without a leading number gives 0.
bool ClientUpdaterV20::readConfigInt(const ustring& path, const char* key, int* value) {
  // %Q quotes the key as an SQL string.
  const std::unique_ptr<char, SqliteTextDeleter> query(
      sqlite3_mprintf("SELECT cast(ifnull(value, '0') as integer) FROM config_table WHERE key = %Q", key));
  if (query == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite mprintf Failed key '%s'\n", key);
    return false;
  }
  client_updater::Database db;
  if (!Open(path, &db)) return false;
  gui_data::Statement stmt;
  if (!Prepare(db.get(), query.get(), &stmt)) return false;
  const int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) {
    *value = sqlite3_column_int(stmt.get(), 0);
    return true;
  }
  // No such row: the caller's preset value stands as the default.
  if (rc == SQLITE_DONE) return true;
  LK_LOG(Logger::L_ERR, kLog, "sqlite step Failed (%s)\n", sqlite3_errmsg(db.get()));
  return false;
}

bool ClientUpdaterV20::updateSessionEventDB(const ustring& event_work_copy) {
  uint64_t sync_id = 0;
  if (!readSyncId(event_work_copy, &sync_id)) return false;
  // Must start at 0, since readConfigInt leaves it alone when the key is missing; that then counts
  // as no merge due.
  int merge = 0;
  if (!readConfigInt(event_work_copy, "do_three_way_merge", &merge)) return false;
  client_updater::Database db;
  if (!Open(event_work_copy, &db)) return false;
  // One statement per call and no transaction around them: the work copy
  // is put in place only when all three succeeded.
  const bool queue_root = sync_id == 0 || merge > 0;
  // The table has to exist before the insert. Sync id 57 with merge 0 makes the middle entry null,
  // so only the table and the delete run; sync id 57 with merge 1, or sync id 0, queues the root
  // as well.
  for (const char* statement : {kCreateScanPathTable, queue_root ? kQueueRoot : nullptr, kDeleteMergeKey}) {
    if (statement == nullptr) continue;
    if (sqlite3_exec(db.get(), statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kLog, "sqlite exec Failed (%s)\n", sqlite3_errmsg(db.get()));
      return false;
    }
  }
  return true;
}
