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
#include "lib/sqlite-connection.h"
#include "lib/sqlite-record.h"
#include "lib/sqlite-statement.h"
#include "lib/sqlite-transaction.h"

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

[[nodiscard]] int Exec(sqlite3* db, const char* sql) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. errCode:(%d) error:[%s]\n", rc, sqlite3_errmsg(db));
  }
  return rc;
}

// The statement of `sql` from the connection's cache, with `values` bound;
// false (logged) when it cannot be prepared.
[[nodiscard]] bool Prepare(SqliteStatementCache& statements, const char* sql, const SqliteValues& values,
                           SqliteStatement* out) {
  if (SqlitePrepare(statements, sql, values, out) != SQLITE_OK) {
    sqlite3* db = statements.db();
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_prepare error. sql:[%s] errCode:[%d] errmsg:[%s]\n", sql,
           sqlite3_errcode(db), sqlite3_errmsg(db));
    return false;
  }
  return true;
}

// Runs a statement that returns no rows. Returns SQLite's code.
[[nodiscard]] int StepDone(SqliteStatementCache& statements, const char* sql, const SqliteValues& values) {
  SqliteStatement statement;
  if (!Prepare(statements, sql, values, &statement)) return SQLITE_ERROR;
  const int rc = sqlite3_step(statement.get());
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. errCode:(%d) error:[%s]\n", rc,
           sqlite3_errmsg(statements.db()));
    return rc;
  }
  return SQLITE_OK;
}

[[nodiscard]] int InsertRow(SqliteStatementCache& statements, const FileStatusInfo& info) {
  return StepDone(statements, kInsert, {info.path, info.fileType, info.syncStatus});
}

// A row of fstatinfo, by column name.
const SqliteRecordLayout<FileStatusInfo>& RowLayout() {
  static const SqliteRecordLayout<FileStatusInfo> layout{
      SqliteColumn<&FileStatusInfo::fileType>("fileType"),
      SqliteColumn<&FileStatusInfo::syncStatus>("syncStatus"),
      SqliteColumn<&FileStatusInfo::path>("path"),
  };
  return layout;
}

// The statements of one change or batch run through Exec (logged there).
SqliteTransaction::Options ScopeOptions(sqlite3* db, SqliteTransaction::Kind kind, const char* savepoint = "") {
  return SqliteTransaction::Options(kind, SqliteTransaction::AtScopeEnd::kRollback, savepoint,
                                    [db](const char* sql) { return Exec(db, sql); });
}

// The GLOB pattern of every path strictly below `dir`.
std::string SubtreePattern(const std::string& dir) { return EscapeGlobString(dir) + "/*"; }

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
    std::string message;
    const int rc = db_.Open(path, kBusyTimeoutMs, &message);
    if (rc != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kComponent, "open db failed. db-path:[%s] errmsg:[%s]\n", path.c_str(), message.c_str());
      open_rc_ = rc;
      return -1;
    }
    const std::string create = std::string(kCreatePragmas) + kCreateTable;
    for (const std::string& sql : {create, std::string(kCreateIndex), std::string(kConnectionPragmas)}) {
      if (db_.Exec(sql.c_str()) != SQLITE_OK) {
        LK_LOG(Logger::L_ERR, kComponent, "sqlite3_exec error. cmd:(%s)  error:(%s)\n", sql.c_str(),
               db_.ErrorMessage());
        db_.Close();
        open_rc_ = SQLITE_ERROR;
        return -1;
      }
    }
    statements_.Attach(db_.get());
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
      if (!db_.is_open()) {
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

  // Runs body(statements) on the connection's statements once the queue is
  // written; `closed` (nothing run) without an open file.
  template <typename Body, typename Result>
  Result WithConnection(Body body, Result closed) {
    Flush();
    std::lock_guard<std::mutex> lock(db_mu_);
    if (!db_.is_open()) {
      LK_LOG(Logger::L_ERR, kComponent, "open db failed. db-path:[%s]\n", path_.c_str());
      return closed;
    }
    return body(statements_);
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
    statements_.Detach();
    db_.Close();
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
    if (!db_.is_open()) {
      LK_LOG(Logger::L_ERR, kComponent, "the file-status database was closed; %zu changes not written\n",
             batch.size());
      return;
    }
    // A batch that cannot begin is still written, change by change; one
    // whose commit fails is rolled back at the end of the scope.
    SqliteTransaction transaction(db_.get(), ScopeOptions(db_.get(), SqliteTransaction::Kind::kDeferred));
    for (const Change& change : batch) Apply(change);
    if (transaction) (void)transaction.Commit();
  }

  void Apply(const Change& change) {
    switch (change.kind) {
      case Change::kSet:
        (void)InsertRow(statements_, change.rows.front());
        return;
      case Change::kBatch: {
        SqliteTransaction rows(db_.get(), ScopeOptions(db_.get(), SqliteTransaction::Kind::kSavepoint, "fstat_batch"));
        if (!rows) return;
        bool failed = false;
        for (size_t i = 0; !failed && i < change.rows.size(); ++i) {
          failed = InsertRow(statements_, change.rows[i]) != SQLITE_OK;
        }
        // Kept whole, or undone whole at the end of the scope.
        if (!failed) (void)rows.Commit();
        return;
      }
      case Change::kRemovePath:
        (void)StepDone(statements_, "delete from fstatinfo where path = ?1;", {change.path});
        return;
      case Change::kRemoveTree:
        (void)StepDone(statements_, "delete from fstatinfo where (path = ?1 OR path GLOB ?2);",
                       {change.path, SubtreePattern(change.path)});
        return;
    }
  }

  std::mutex db_mu_;      // taken before queue_mu_
  std::string path_;      // guarded by db_mu_; empty: none
  int open_rc_ = SQLITE_OK;  // guarded by db_mu_; the last opening's result
  SqliteConnection db_;      // guarded by db_mu_; closed when not open
  SqliteStatementCache statements_;  // guarded by db_mu_; of db_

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
      [&](SqliteStatementCache& statements) {
        SqliteStatement statement;
        if (!Prepare(statements, sql, pattern != nullptr ? SqliteValues{*pattern} : SqliteValues{}, &statement)) {
          return false;
        }
        int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) {
          LK_LOG(Logger::L_ERR, kComponent, "get_table error. sql:[%s] errCode:[%d] errmsg:[%s]\n", sql, rc,
                 sqlite3_errmsg(statements.db()));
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
      [sql](SqliteStatementCache& statements) {
        sqlite3* db = statements.db();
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
      [&](SqliteStatementCache& statements) {
        SqliteStatement statement;
        if (!Prepare(statements, "select * from fstatinfo where path = ?1", {path}, &statement)) return -1;
        int found = 0;
        const int rc = RowLayout().ReadRows(statement.get(), [&](FileStatusInfo&& row) {
          *info = std::move(row);
          found = 1;
        });
        if (rc != SQLITE_DONE) {
          LK_LOG(Logger::L_ERR, kComponent, "get fstat info failed. file-path:[%s] errCode:[%d] errmsg:[%s]\n",
                 path.c_str_utf8(), rc, sqlite3_errmsg(statements.db()));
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
      [&](SqliteStatementCache& statements) {
        const std::string children = SubtreePattern(dirpath.c_str_utf8());
        SqliteStatement statement;
        if (!Prepare(statements, "select * from fstatinfo where path GLOB ?1 and path not GLOB ?2 limit ?3, ?4",
                     {children, children + "/*", start, limit}, &statement)) {
          return false;
        }
        const int rc =
            RowLayout().ReadRows(statement.get(), [&](FileStatusInfo&& row) { rows.push_back(std::move(row)); });
        if (rc != SQLITE_DONE) {
          LK_LOG(Logger::L_ERR, kComponent, "get fstat info failed. file-path:[%s] errCode:[%d] errmsg:[%s]\n",
                 dirpath.c_str_utf8(), rc, sqlite3_errmsg(statements.db()));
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
