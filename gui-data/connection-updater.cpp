#include "gui-data/connection-updater.h"

#include <string>

#include "gui-data/sqlite-support.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kLog = "connection_updater";

using gui_data::DbFailure;
using gui_data::FailureOf;
using gui_data::Statement;

// The engine's event_table, word for word as client/event-db.cpp makes it
// (the engine reads rows by these names and this order, and a later
// opening of the engine keeps whatever is here): keep both the same. The
// trigger calls remove_signature, which only the engine's connection
// defines; nothing here deletes rows, so it never runs on ours.
constexpr const char kEventTableDefinition[] =
    "CREATE TABLE IF NOT EXISTS event_table (id integer primary key, fileType integer NOT NULL, "
    "isExist integer NOT NULL, syncID NUMERIC NOT NULL, maxSyncID NUMERIC NOT NULL, fileSize NUMERIC NOT NULL, "
    "fileModTime NUMERIC NOT NULL, localFileModTime NUMERIC NOT NULL, fileCheckSum text NOT NULL, "
    "path text unique NOT NULL, macHash text NOT NULL DEFAULT '', inode INTEGER NOT NULL DEFAULT 0, "
    "execBit INTEGER NOT NULL DEFAULT 0, serverExecBit INTEGER NOT NULL DEFAULT 0, "
    "unixUid INTEGER NOT NULL DEFAULT 0, unixGid INTEGER NOT NULL DEFAULT 0, unixMode INTEGER NOT NULL DEFAULT 0, "
    "unixHash TEXT NOT NULL DEFAULT '', serverUnixUid INTEGER NOT NULL DEFAULT 0, "
    "serverUnixGid INTEGER NOT NULL DEFAULT 0, serverUnixMode INTEGER NOT NULL DEFAULT 0, "
    "aclAttribute TEXT NOT NULL DEFAULT '', serverAclAttribute TEXT NOT NULL DEFAULT '', "
    "aclHash TEXT NOT NULL DEFAULT '', serverAclHash TEXT NOT NULL DEFAULT '', "
    "sharePrivDisabled INTEGER NOT NULL DEFAULT 0, sharePrivDenyList TEXT NOT NULL DEFAULT '', "
    "sharePrivRoList TEXT NOT NULL DEFAULT '', sharePrivRwList TEXT NOT NULL DEFAULT '', "
    "sharePrivHash TEXT NOT NULL DEFAULT '', serverSharePrivDisabled INTEGER NOT NULL DEFAULT 0, "
    "serverSharePrivDenyList TEXT NOT NULL DEFAULT '', serverSharePrivRoList TEXT NOT NULL DEFAULT '', "
    "serverSharePrivRwList TEXT NOT NULL DEFAULT '', serverSharePrivHash TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX IF NOT EXISTS event_table_syncID_idx on event_table(syncID);"
    "CREATE INDEX IF NOT EXISTS event_table_maxSyncID_idx on event_table(maxSyncID);"
    "CREATE INDEX IF NOT EXISTS event_table_path_idx on event_table(path);"
    "CREATE INDEX IF NOT EXISTS event_table_fileCheckSum_idx on event_table(fileCheckSum);"
    "CREATE INDEX IF NOT EXISTS event_table_macHash_idx on event_table(macHash);"
    "CREATE INDEX IF NOT EXISTS event_table_isExist_idx on event_table(isExist);"
    "CREATE INDEX IF NOT EXISTS event_table_aclHash_idx on event_table(aclHash);"
    "CREATE INDEX IF NOT EXISTS event_table_sharePrivHash_idx on event_table(sharePrivHash);"
    "CREATE TRIGGER IF NOT EXISTS event_table_delete_trigger AFTER DELETE ON event_table BEGIN "
    "UPDATE config_table SET value = '' WHERE rowid = remove_signature(OLD.id); END;";

// Runs `sql`; SQLITE_OK or the failure (logged).
DbFailure Exec(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return DbFailure{};
  DbFailure failure = FailureOf(db, rc);
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_exec: [%d] %s\n", failure.code, failure.message.c_str());
  return failure;
}

// The sync id as the engine stores it: its decimal text.
DbFailure SetSyncId(sqlite3* db, uint64_t sync_id) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "UPDATE config_table SET value = ?1 WHERE key = 'sync_id';", -1, &raw, nullptr);
  Statement stmt(raw);
  if (rc == SQLITE_OK) {
    const std::string text = std::to_string(sync_id);
    sqlite3_bind_text(stmt.get(), 1, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return DbFailure{};
  }
  DbFailure failure = FailureOf(db, rc);
  LK_LOG(Logger::L_ERR, kLog, "sqlite3_exec: [%d] %s\n", failure.code, failure.message.c_str());
  return failure;
}

}  // namespace

ConnectionUpdater::ConnectionUpdater(int busy_timeout_ms) : busy_timeout_ms_(busy_timeout_ms) {}

ConnectionUpdater::~ConnectionUpdater() = default;

int ConnectionUpdater::open(const ustring& path) {
  cat::LockGuard hold(mu_);
  if (db_ != nullptr) {
    LK_LOG(Logger::L_INFO, kLog, "database is already opened\n");
    return 0;
  }
  if (!IsFileExist(path, false)) {
    LK_LOG(Logger::L_ERR, kLog, "sess db path '%s' does not exist\n", path.c_str_utf8());
    return -1;
  }
  DbFailure refused;
  if (gui_data::CheckOwnedDatabase(path.str(), &refused) < 0) {
    LK_LOG(Logger::L_ERR, kLog, "ConnectionUpdater: Failed to open database at '%s'. [%d] %s\n", path.c_str_utf8(),
           refused.code, refused.message.c_str());
    return -1;
  }
  // Without SQLITE_OPEN_CREATE: a file removed since the test stays removed.
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str_utf8(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  std::unique_ptr<sqlite3, Closer> db(raw);
  if (rc != SQLITE_OK) {
    const DbFailure failure = FailureOf(raw, rc);
    LK_LOG(Logger::L_ERR, kLog, "ConnectionUpdater: Failed to open database at '%s'. [%d] %s\n", path.c_str_utf8(),
           failure.code, failure.message.c_str());
    return -1;
  }
  sqlite3_busy_timeout(db.get(), busy_timeout_ms_);
  db_ = std::move(db);
  path_ = path;
  return 0;
}

int ConnectionUpdater::rebuildEventTable(uint64_t sync_id, Step* failed) {
  *failed = Step::kNone;
  cat::LockGuard hold(mu_);
  if (db_ == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "database is not opened\n");
    *failed = Step::kOpen;
    return -1;
  }
  sqlite3* db = db_.get();
  // The write lock from the start, so that the wait for the engine's lock
  // is the busy time-out's and not a SQLITE_BUSY at the drop.
  if (Exec(db, "BEGIN IMMEDIATE TRANSACTION;").code != SQLITE_OK) {
    *failed = Step::kOpen;
    return -1;
  }
  if (Exec(db, "DROP TABLE IF EXISTS event_table;").code != SQLITE_OK) {
    *failed = Step::kDrop;
  } else if (Exec(db, kEventTableDefinition).code != SQLITE_OK) {
    *failed = Step::kCreate;
  } else if (SetSyncId(db, sync_id).code != SQLITE_OK || Exec(db, "COMMIT TRANSACTION;").code != SQLITE_OK) {
    *failed = Step::kSyncId;
  }
  if (*failed == Step::kNone) return 0;
  // A failed COMMIT may have ended the transaction already; the rollback
  // then has nothing to undo.
  if (sqlite3_get_autocommit(db) == 0) (void)Exec(db, "ROLLBACK TRANSACTION;");
  return -1;
}
