#include "lib/file-status-db/file-status-db.h"

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>

#include "lib/log.h"
#include "lib/platform/owner-only.h"
#include "lib/sql-glob.h"

namespace {

constexpr const char* kComponent = "fstat_db_debug";
constexpr int kBusyTimeoutMs = 300000;
constexpr const char* kCreatePragmas = "PRAGMA journal_mode = WAL;PRAGMA synchronous = OFF;";
constexpr const char* kConnectionPragmas = "PRAGMA journal_mode = WAL; PRAGMA synchronous = OFF;";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS fstatinfo (id INTEGER PRIMARY KEY AUTOINCREMENT, path text unique NOT NULL, "
    "fileType integer NOT NULL, syncStatus integer NOT NULL);";
constexpr const char* kCreateIndex = "CREATE INDEX IF NOT EXISTS fstatinfo_path_idx on fstatinfo(path);";
constexpr const char* kInsert =
    "insert or replace into fstatinfo  (id, path, fileType, syncStatus)  values(NULL, ?1, ?2, ?3);";

// The remembered database path (UTF-8). Written by initialize and destroy
// only; every operation copies it under the mutex before it opens.
std::mutex path_mu;
std::string db_path;  // guarded by path_mu

std::string RememberedPath() {
  std::lock_guard<std::mutex> lock(path_mu);
  return db_path;
}

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Opens the remembered path into *db. Returns SQLite's result of opening;
// on failure logs `open_failure` (with path, code and message) and leaves
// *db empty. With `pragmas` the connection runs the WAL and synchronous
// pragmas (their result is ignored).
int Open(Db* db, const char* open_failure, bool pragmas) {
  const std::string path = RememberedPath();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open(path.c_str(), &raw);
  Db opened(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "%s db-path:[%s] errCode:[%d] errmsg:[%s]\n", open_failure, path.c_str(),
           rc, raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    return rc;
  }
  if (pragmas) (void)sqlite3_exec(raw, kConnectionPragmas, nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  *db = std::move(opened);
  return SQLITE_OK;
}

int Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. errCode:(%d) error:[%s]\n", rc, sqlite3_errmsg(db));
  }
  return rc;
}

Stmt Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_prepare error. sql:[%s] errCode:[%d] errmsg:[%s]\n", sql,
           sqlite3_errcode(db), sqlite3_errmsg(db));
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Stmt(raw);
}

void BindText(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Runs a prepared statement that returns no rows. Returns SQLite's code.
int StepDone(sqlite3* db, sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. errCode:(%d) error:[%s]\n", rc, sqlite3_errmsg(db));
    return rc;
  }
  return SQLITE_OK;
}

int InsertRow(sqlite3* db, sqlite3_stmt* insert, const FileStatusInfo& info) {
  sqlite3_reset(insert);
  BindText(insert, 1, info.path.c_str_utf8());
  sqlite3_bind_int(insert, 2, info.fileType);
  sqlite3_bind_int(insert, 3, info.syncStatus);
  return StepDone(db, insert);
}

// The GLOB pattern of every path strictly below `dir`.
std::string SubtreePattern(const std::string& dir) { return EscapeGlobString(dir) + "/*"; }

void FillFromRow(sqlite3_stmt* stmt, FileStatusInfo* info) {
  const unsigned char* path = sqlite3_column_text(stmt, 1);
  info->path = ustring(reinterpret_cast<const char*>(path));
  info->fileType = sqlite3_column_int(stmt, 2);
  info->syncStatus = sqlite3_column_int(stmt, 3);
}

// True when `sql` (with `pattern` bound to ?1 when not null) yields a row.
bool AnyRow(const char* sql, const std::string* pattern) {
  Db db;
  if (Open(&db, "open db failed.", false) != SQLITE_OK) return false;
  Stmt stmt = Prepare(db.get(), sql);
  if (stmt == nullptr) return false;
  if (pattern != nullptr) BindText(stmt.get(), 1, *pattern);
  int rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "get_table error. sql:[%s] errCode:[%d] errmsg:[%s]\n", sql, rc,
           sqlite3_errmsg(db.get()));
  }
  return false;
}

}  // namespace

std::string EscapeGlobString(const std::string& text) {
  return larkspan::EscapeGlobText(text);
}

FileStatusDB::FileStatusDB(const ustring& path) { (void)initialize(path); }

int FileStatusDB::initialize(const ustring& path) {
  if (path.empty()) {
    LK_LOG(Logger::L_ERR, kComponent, "fstat-db path is empty.\n");
    return -1;
  }
  {
    std::lock_guard<std::mutex> lock(path_mu);
    db_path = path.c_str_utf8();
  }
  // It names the user's files: the owner's alone, journals included.
  (void)platform::PrepareOwnerOnlyDatabase(path.str());
  Db db;
  {
    sqlite3* raw = nullptr;
    int rc = sqlite3_open(path.c_str_utf8(), &raw);
    db.reset(raw);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kComponent, "open db failed. db-path:[%s] errmsg:[%s]\n", path.c_str_utf8(),
             raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
      return -1;
    }
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  const std::string create = std::string(kCreatePragmas) + kCreateTable;
  for (const std::string& sql : {create, std::string(kCreateIndex)}) {
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. cmd:(%s)  error:(%s)\n", sql.c_str(),
             sqlite3_errmsg(db.get()));
      return -1;
    }
  }
  return 0;
}

void FileStatusDB::destroy() {
  std::lock_guard<std::mutex> lock(path_mu);
  db_path.clear();
}

int FileStatusDB::setFileSyncStat(const FileStatusInfo& info) {
  Db db;
  int rc = Open(&db, "open db failed.", true);
  if (rc != SQLITE_OK) return rc;
  Stmt insert = Prepare(db.get(), kInsert);
  if (insert != nullptr) (void)InsertRow(db.get(), insert.get(), info);
  return 0;
}

int FileStatusDB::dumpFileSyncStat(const std::vector<FileStatusInfo>& infos) {
  Db db;
  int rc = Open(&db, "open db failed.", true);
  if (rc != SQLITE_OK) return rc;
  if (Exec(db.get(), "BEGIN TRANSACTION;") != SQLITE_OK) return 0;
  Stmt insert = Prepare(db.get(), kInsert);
  bool failed = insert == nullptr;
  for (size_t i = 0; !failed && i < infos.size(); ++i) {
    failed = InsertRow(db.get(), insert.get(), infos[i]) != SQLITE_OK;
  }
  insert.reset();
  (void)Exec(db.get(), failed ? "ROLLBACK TRANSACTION;" : "COMMIT TRANSACTION;");
  // A failed commit leaves the transaction open; closing the connection
  // rolls it back, so the batch is still all or nothing.
  return 0;
}

int FileStatusDB::rmFileStatByPath(const ustring& path) {
  Db db;
  int rc = Open(&db, "Open db failed.", true);
  if (rc != SQLITE_OK) return rc;
  Stmt del = Prepare(db.get(), "delete from fstatinfo where path = ?1;");
  if (del == nullptr) return 0;
  BindText(del.get(), 1, path.c_str_utf8());
  (void)StepDone(db.get(), del.get());
  return 0;
}

int FileStatusDB::rmFileSyncStat(const FileStatusInfo& info) {
  Db db;
  int rc = Open(&db, "open db failed.", true);
  if (rc != SQLITE_OK) return rc;
  Stmt del = Prepare(db.get(), "delete from fstatinfo where (path = ?1 OR path GLOB ?2);");
  if (del == nullptr) return 0;
  const std::string path = info.path.c_str_utf8();
  BindText(del.get(), 1, path);
  BindText(del.get(), 2, SubtreePattern(path));
  (void)StepDone(db.get(), del.get());
  return 0;
}

namespace {

int RunMaintenance(const char* sql) {
  Db db;
  const std::string path = RememberedPath();
  sqlite3* raw = nullptr;
  int rc = sqlite3_open(path.c_str(), &raw);
  db.reset(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "FileStatusDB: failed to open database (%s)\n", path.c_str());
    return -1;
  }
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  rc = sqlite3_exec(raw, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "FileStatusDB: sqlite3_exec: %s  (%d)\n", sqlite3_errmsg(raw), rc);
    return -1;
  }
  return 0;
}

}  // namespace

int FileStatusDB::removeAllEntry() { return RunMaintenance("DELETE FROM fstatinfo;ANALYZE;VACUUM;"); }

int FileStatusDB::updateAllSyncingEntry() {
  return RunMaintenance("UPDATE fstatinfo SET syncStatus = 1 WHERE syncStatus = 2");
}

int FileStatusDB::getFileSyncStat(const ustring& path, FileStatusInfo* info) {
  if (path.empty()) {
    LK_LOG(Logger::L_ERR, kComponent, "filepath is empty.\n");
    return -1;
  }
  if (info == nullptr) {
    LK_LOG(Logger::L_ERR, kComponent, "FileStatusInfo  is NULL.\n");
    return -1;
  }
  info->clear();
  Db db;
  if (Open(&db, "open db failed.", true) != SQLITE_OK) return -1;
  Stmt stmt = Prepare(db.get(), "select * from fstatinfo where path = ?1");
  if (stmt == nullptr) return -1;
  BindText(stmt.get(), 1, path.c_str_utf8());
  int found = 0;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    FillFromRow(stmt.get(), info);
    found = 1;
  }
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "get fstat info failed. file-path:[%s] errCode:[%d] errmsg:[%s]\n",
           path.c_str_utf8(), rc, sqlite3_errmsg(db.get()));
    info->clear();
    return -1;
  }
  return found;
}

FileStatusInfo* FileStatusDB::getFileSyncStats(const ustring& dirpath, int start, int limit, int* count) {
  if (dirpath.empty()) {
    LK_LOG(Logger::L_ERR, kComponent, "dirpath is empty.\n");
    return nullptr;
  }
  if (count != nullptr) *count = 0;
  Db db;
  if (Open(&db, "open db failed.", true) != SQLITE_OK) return nullptr;
  Stmt stmt = Prepare(db.get(),
                      "select * from fstatinfo where path GLOB ?1 and path not GLOB ?2 limit ?3, ?4");
  if (stmt == nullptr) return nullptr;
  const std::string children = SubtreePattern(dirpath.c_str_utf8());
  BindText(stmt.get(), 1, children);
  BindText(stmt.get(), 2, children + "/*");
  sqlite3_bind_int(stmt.get(), 3, start);
  sqlite3_bind_int(stmt.get(), 4, limit);
  std::vector<FileStatusInfo> rows;
  int rc;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    FillFromRow(stmt.get(), &rows.emplace_back());
  }
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "get fstat info failed. file-path:[%s] errCode:[%d] errmsg:[%s]\n",
           dirpath.c_str_utf8(), rc, sqlite3_errmsg(db.get()));
    return nullptr;
  }
  if (rows.empty()) return nullptr;
  auto* out = new FileStatusInfo[rows.size()];
  for (size_t i = 0; i < rows.size(); ++i) out[i] = rows[i];
  if (count != nullptr) *count = static_cast<int>(rows.size());
  return out;
}

bool FileStatusDB::isAnyFileSyncing() {
  return AnyRow("select * from fstatinfo where syncStatus = 2 limit 2", nullptr);
}

bool FileStatusDB::isAnySubFileDirSyncing(const ustring& dirpath) {
  if (dirpath.empty()) {
    LK_LOG(Logger::L_ERR, kComponent, "prefix dirpath is empty.\n");
    return false;
  }
  const std::string pattern = SubtreePattern(dirpath.c_str_utf8());
  return AnyRow("select * from fstatinfo where path GLOB ?1 and syncStatus = 2 limit 2", &pattern);
}
