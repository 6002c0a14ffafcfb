#include "lib/file-status-db/file-status-db.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

struct StmtFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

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
  sqlite3_reset(stmt);
  int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. errCode:(%d) error:[%s]\n", rc, sqlite3_errmsg(db));
    sqlite3_reset(stmt);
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

// A batch gathers for at most kGatherMs after its first change, or until
// it holds kGatherChanges.
constexpr int kGatherMs = 20;
constexpr size_t kGatherChanges = 2000;

// One queued change.
struct Change {
  enum Kind { kSet, kBatch, kRemovePath, kRemoveTree };
  Kind kind = kSet;
  std::vector<FileStatusInfo> rows;  // kSet: one row; kBatch: all or none
  std::string path;                  // the removals' path
};

// The module's one connection and the writer thread that applies queued
// changes in batches.
//
// Locks: queue_mu_ guards the queue and the writer's state; db_mu_ guards
// the connection, its statements and the path. The writer takes db_mu_ for
// one batch with queue_mu_ released; no thread takes queue_mu_ while
// holding db_mu_ except to note a finished batch (order: db_mu_, then
// queue_mu_).
class Store {
 public:
  static Store& Get() {
    static Store store;
    return store;
  }

  ~Store() { Close(); }

  int Initialize(const std::string& path) {
    Flush();
    std::lock_guard<std::mutex> lock(db_mu_);
    CloseLocked();
    path_ = path;
    // It names the user's files: the owner's alone, journals included.
    (void)platform::PrepareOwnerOnlyDatabase(path);
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open(path.c_str(), &raw);
    Db db(raw);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kComponent, "open db failed. db-path:[%s] errmsg:[%s]\n", path.c_str(),
             raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
      open_rc_ = rc;
      return -1;
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    const std::string create = std::string(kCreatePragmas) + kCreateTable;
    for (const std::string& sql : {create, std::string(kCreateIndex), std::string(kConnectionPragmas)}) {
      if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. cmd:(%s)  error:(%s)\n", sql.c_str(),
               sqlite3_errmsg(db.get()));
        open_rc_ = SQLITE_ERROR;
        return -1;
      }
    }
    db_ = std::move(db);
    open_rc_ = SQLITE_OK;
    std::lock_guard<std::mutex> queue_lock(queue_mu_);
    StartLocked();
    return 0;
  }

  // The writer thread lives from a successful Initialize to Destroy.
  void Destroy() {
    StopWriter();
    std::lock_guard<std::mutex> lock(db_mu_);
    CloseLocked();
    path_.clear();
    open_rc_ = SQLITE_OK;
  }

  // 0 once queued; SQLite's opening result when the file is not open; 0
  // and nothing queued without a path (logged).
  int Queue(Change change) {
    {
      std::lock_guard<std::mutex> lock(db_mu_);
      if (db_ == nullptr) {
        if (path_.empty()) {
          LK_LOG(Logger::L_ERR, kComponent, "no file-status database; change of [%s] not written\n",
                 change.kind == Change::kSet || change.kind == Change::kBatch
                     ? (change.rows.empty() ? "" : change.rows.front().path.c_str_utf8())
                     : change.path.c_str());
          return 0;
        }
        return open_rc_ != SQLITE_OK ? open_rc_ : SQLITE_CANTOPEN;
      }
    }
    {
      std::unique_lock<std::mutex> lock(queue_mu_);
      // A change is never dropped: a writer waits for room instead (the
      // writer thread takes no lock of its callers).
      room_.wait(lock, [this] { return queue_.size() < FileStatusDB::kMaxQueuedWrites; });
      StartLocked();
      queue_.push_back(std::move(change));
      // The writer waits for the first change of a batch, then for the
      // batch to fill: only those two moments need it woken.
      if (queue_.size() != 1 && queue_.size() != kGatherChanges) return 0;
    }
    changed_.notify_all();
    return 0;
  }

  void Flush() {
    std::unique_lock<std::mutex> lock(queue_mu_);
    ++flush_waiters_;
    changed_.notify_all();  // a writer gathering a batch writes it now
    changed_.wait(lock, [this] { return queue_.empty() && !is_writing_; });
    --flush_waiters_;
  }

  // Runs `body` on the connection once the queue is written; -1 (nothing
  // run) without an open file.
  template <typename Body>
  auto WithConnection(Body body, decltype(body(nullptr)) closed) {
    Flush();
    std::lock_guard<std::mutex> lock(db_mu_);
    if (db_ == nullptr) {
      LK_LOG(Logger::L_ERR, kComponent, "open db failed. db-path:[%s]\n", path_.c_str());
      return closed;
    }
    return body(db_.get());
  }

 private:
  Store() = default;

  void StartLocked() {
    if (writer_.joinable()) return;
    is_closing_ = false;
    writer_ = std::thread([this] { RunWriter(); });
  }

  void Close() {
    StopWriter();
    std::lock_guard<std::mutex> lock(db_mu_);
    CloseLocked();
  }

  // Writes what is queued and joins the writer thread.
  void StopWriter() {
    Flush();
    std::thread writer;
    {
      std::lock_guard<std::mutex> lock(queue_mu_);
      is_closing_ = true;
      writer.swap(writer_);
    }
    changed_.notify_all();
    if (writer.joinable()) writer.join();
  }

  void CloseLocked() {
    insert_.reset();
    remove_path_.reset();
    remove_tree_.reset();
    db_.reset();
  }

  void RunWriter() {
    std::unique_lock<std::mutex> lock(queue_mu_);
    for (;;) {
      changed_.wait(lock, [this] { return !queue_.empty() || is_closing_; });
      if (queue_.empty()) return;
      // Changes come in bursts (a path's "syncing" row and its removal a
      // moment later, thousands of paths in a merge): a batch gathers for
      // a moment, so that one commit (with its locks and log writes)
      // serves many changes. A reader's flush or the end does not wait.
      changed_.wait_for(lock, std::chrono::milliseconds(kGatherMs), [this] {
        return queue_.size() >= kGatherChanges || flush_waiters_ > 0 || is_closing_;
      });
      std::deque<Change> batch;
      batch.swap(queue_);
      is_writing_ = true;
      lock.unlock();
      room_.notify_all();
      WriteBatch(batch);
      lock.lock();
      is_writing_ = false;
      changed_.notify_all();
    }
  }

  // Applies `batch` in one transaction. A failed change is logged and the
  // others stay; a failed batch of dumpFileSyncStat leaves none of its rows.
  void WriteBatch(const std::deque<Change>& batch) {
    std::lock_guard<std::mutex> lock(db_mu_);
    sqlite3* db = db_.get();
    if (db == nullptr) {
      LK_LOG(Logger::L_ERR, kComponent, "the file-status database was closed; %zu changes not written\n",
             batch.size());
      return;
    }
    const bool in_transaction = Exec(db, "BEGIN TRANSACTION;") == SQLITE_OK;
    for (const Change& change : batch) Apply(db, change);
    if (in_transaction && Exec(db, "COMMIT TRANSACTION;") != SQLITE_OK) (void)Exec(db, "ROLLBACK TRANSACTION;");
  }

  sqlite3_stmt* Statement(Stmt* stmt, const char* sql) {
    if (*stmt == nullptr) *stmt = Prepare(db_.get(), sql);
    return stmt->get();
  }

  void Apply(sqlite3* db, const Change& change) {
    switch (change.kind) {
      case Change::kSet: {
        sqlite3_stmt* insert = Statement(&insert_, kInsert);
        if (insert != nullptr) (void)InsertRow(db, insert, change.rows.front());
        return;
      }
      case Change::kBatch: {
        if (Exec(db, "SAVEPOINT fstat_batch;") != SQLITE_OK) return;
        sqlite3_stmt* insert = Statement(&insert_, kInsert);
        bool failed = insert == nullptr;
        for (size_t i = 0; !failed && i < change.rows.size(); ++i) {
          failed = InsertRow(db, insert, change.rows[i]) != SQLITE_OK;
        }
        if (failed) (void)Exec(db, "ROLLBACK TO fstat_batch;");
        (void)Exec(db, "RELEASE fstat_batch;");
        return;
      }
      case Change::kRemovePath: {
        sqlite3_stmt* del = Statement(&remove_path_, "delete from fstatinfo where path = ?1;");
        if (del == nullptr) return;
        sqlite3_reset(del);
        BindText(del, 1, change.path);
        (void)StepDone(db, del);
        return;
      }
      case Change::kRemoveTree: {
        sqlite3_stmt* del = Statement(&remove_tree_, "delete from fstatinfo where (path = ?1 OR path GLOB ?2);");
        if (del == nullptr) return;
        sqlite3_reset(del);
        BindText(del, 1, change.path);
        BindText(del, 2, SubtreePattern(change.path));
        (void)StepDone(db, del);
        return;
      }
    }
  }

  std::mutex db_mu_;      // taken before queue_mu_
  std::string path_;      // guarded by db_mu_; empty: none
  int open_rc_ = SQLITE_OK;  // guarded by db_mu_; the last opening's result
  Db db_;                 // guarded by db_mu_; null when not open
  Stmt insert_;           // guarded by db_mu_; prepared on first use
  Stmt remove_path_;      // guarded by db_mu_
  Stmt remove_tree_;      // guarded by db_mu_

  std::mutex queue_mu_;
  std::condition_variable changed_;  // the queue grew, or a batch ended
  std::condition_variable room_;     // the writer took the queue
  std::deque<Change> queue_;         // guarded by queue_mu_
  bool is_writing_ = false;          // guarded by queue_mu_
  int flush_waiters_ = 0;            // guarded by queue_mu_; threads in Flush
  bool is_closing_ = false;          // guarded by queue_mu_
  std::thread writer_;               // guarded by queue_mu_; started by the first change
};

// True when `sql` (with `pattern` bound to ?1 when not null) yields a row.
bool AnyRow(const char* sql, const std::string* pattern) {
  return Store::Get().WithConnection(
      [&](sqlite3* db) {
        Stmt stmt = Prepare(db, sql);
        if (stmt == nullptr) return false;
        if (pattern != nullptr) BindText(stmt.get(), 1, *pattern);
        int rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) {
          LK_LOG(Logger::L_ERR, kComponent, "get_table error. sql:[%s] errCode:[%d] errmsg:[%s]\n", sql, rc,
                 sqlite3_errmsg(db));
        }
        return false;
      },
      false);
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
  return Store::Get().Initialize(path.c_str_utf8());
}

void FileStatusDB::destroy() { Store::Get().Destroy(); }

void FileStatusDB::flush() { Store::Get().Flush(); }

ustring FileStatusDB::RowPath(const ustring& local_folder, const ustring& task_path) {
  const std::string& path = task_path.str();
  return ustring(local_folder.str() + (path == "/" ? std::string() : path));
}

int FileStatusDB::setFileSyncStat(const FileStatusInfo& info) {
  Change change;
  change.kind = Change::kSet;
  change.rows.push_back(info);
  return Store::Get().Queue(std::move(change));
}

int FileStatusDB::dumpFileSyncStat(const std::vector<FileStatusInfo>& infos) {
  Change change;
  change.kind = Change::kBatch;
  change.rows = infos;
  return Store::Get().Queue(std::move(change));
}

int FileStatusDB::rmFileStatByPath(const ustring& path) {
  Change change;
  change.kind = Change::kRemovePath;
  change.path = path.c_str_utf8();
  return Store::Get().Queue(std::move(change));
}

int FileStatusDB::rmFileSyncStat(const FileStatusInfo& info) {
  Change change;
  change.kind = Change::kRemoveTree;
  change.path = info.path.c_str_utf8();
  return Store::Get().Queue(std::move(change));
}

namespace {

int RunMaintenance(const char* sql) {
  return Store::Get().WithConnection(
      [sql](sqlite3* db) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
          LK_LOG(Logger::L_ERR, kComponent, "FileStatusDB: sqlite3_exec: %s  (%d)\n", sqlite3_errmsg(db), rc);
          return -1;
        }
        return 0;
      },
      -1);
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
  return Store::Get().WithConnection(
      [&](sqlite3* db) {
        Stmt stmt = Prepare(db, "select * from fstatinfo where path = ?1");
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
                 path.c_str_utf8(), rc, sqlite3_errmsg(db));
          info->clear();
          return -1;
        }
        return found;
      },
      -1);
}

FileStatusInfo* FileStatusDB::getFileSyncStats(const ustring& dirpath, int start, int limit, int* count) {
  if (dirpath.empty()) {
    LK_LOG(Logger::L_ERR, kComponent, "dirpath is empty.\n");
    return nullptr;
  }
  if (count != nullptr) *count = 0;
  std::vector<FileStatusInfo> rows;
  const bool read = Store::Get().WithConnection(
      [&](sqlite3* db) {
        Stmt stmt = Prepare(db, "select * from fstatinfo where path GLOB ?1 and path not GLOB ?2 limit ?3, ?4");
        if (stmt == nullptr) return false;
        const std::string children = SubtreePattern(dirpath.c_str_utf8());
        BindText(stmt.get(), 1, children);
        BindText(stmt.get(), 2, children + "/*");
        sqlite3_bind_int(stmt.get(), 3, start);
        sqlite3_bind_int(stmt.get(), 4, limit);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
          FillFromRow(stmt.get(), &rows.emplace_back());
        }
        if (rc != SQLITE_DONE) {
          LK_LOG(Logger::L_ERR, kComponent, "get fstat info failed. file-path:[%s] errCode:[%d] errmsg:[%s]\n",
                 dirpath.c_str_utf8(), rc, sqlite3_errmsg(db));
          return false;
        }
        return true;
      },
      false);
  if (!read || rows.empty()) return nullptr;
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
