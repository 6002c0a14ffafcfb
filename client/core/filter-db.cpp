/*
 * Stores each task's selective-sync filters, and key/value settings, in one SQLite file behind a
 * process-wide instance. initialize must open the file first; after that the public reads and
 * writes take m_db_mutex and work through the statement cache. Filter writes pass a piece of work
 * to InTransactionLocked, which commits all of its rows or none. Reads go through ReadTaskRows,
 * whose callback sorts each row by its filter_type into the sets of a SelectiveSyncInfo. The row
 * types written and the types recognised on reading have to stay in step.
 */
#include "client/core/filter-db.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

#include "filter/filter-db-schema.h"
#include "lib/log.h"
#include "lib/platform/owner-only.h"
#include "lib/sqlite-record.h"
#include "lib/sqlite-statement.h"
#include "lib/sqlite-transaction.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace {

constexpr const char* kComponent = "filter_db_debug";
// Five minutes. A call that meets another connection's lock can wait this long, and since it holds
// m_db_mutex meanwhile, other threads using this object wait with it.
constexpr int kBusyTimeoutMs = 300000;

// The whole schema, run as one statement list. Every statement is IF NOT
// EXISTS or OR IGNORE, so a file that the window program (or an earlier
// run) created comes out unchanged.
const std::string& Schema() {
  static const std::string text = std::string(kFilterDbJournalPragmas) + "BEGIN;" +
                                  FilterDbSchemaStatements(kFilterDbEngineVersion) + "COMMIT;";
  return text;
}

// An entry of filter_table or white_list_table, by column name.
const SqliteRecordLayout<FilterInfo>& EntryLayout() {
  // Columns are matched by name, so the order in a SELECT is free, but both names must appear in
  // it. filter_type is not part of an entry; ReadTaskRows reads it separately.
  static const SqliteRecordLayout<FilterInfo> layout{
      SqliteColumn<&FilterInfo::sync_id>("sync_id"),
      SqliteColumn<&FilterInfo::filter_desc>("filter_desc"),
  };
  return layout;
}

}  // namespace

FilterDB& FilterDB::getInstance() {
  static FilterDB instance;
  return instance;
}

FilterDB::FilterDB() { LK_LOG(Logger::L_DEBUG, kComponent, "FilterDB constructed\n"); }

FilterDB::~FilterDB() {
  // Members are destroyed after this body, so the cache lets go of the connection while db_ still
  // exists.
  statements_.Detach();
  LK_LOG(Logger::L_DEBUG, kComponent, "FilterDB deconstructed\n");
}

// Opens the file, runs the schema and only then gives the connection to the statement cache. If a
// database is already open it returns 0 without looking at path, so moving to another file takes a
// destroy first.
int FilterDB::initialize(const ustring& path) {
  if (db_.is_open()) {
    LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been initialized (no-op)\n");
    return 0;
  }
  // It names the user's files: the owner's alone, journals included.
  (void)platform::PrepareOwnerOnlyDatabase(path.str());
  // The busy time-out is set before the schema runs: the window program
  // may be writing the file at this moment.
  std::string message;
  int rc = db_.Open(path.str(), kBusyTimeoutMs, &message);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: Failed to open database at '%s'. [%d] %s\n", path.c_str_utf8(), rc,
           message.c_str());
    return FILTER_DB_ERR_FAILED;
  }
  rc = db_.Exec(Schema().c_str());
  if (rc != SQLITE_OK) {
    // The error text belongs to the connection, so it is logged before Close.
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: Failed to initialize database at '%s'. [%d] %s\n", path.c_str_utf8(),
           rc, db_.ErrorMessage());
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB init fail %s\n", db_.ErrorMessage());
    db_.Close();  // rolls back a schema transaction left open
    return FILTER_DB_ERR_FAILED;
  }
  // Reached only with a complete schema; after a failed start the cache has no connection.
  statements_.Attach(db_.get());
  m_filter_db_path = path;
  LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been initialized with location '%s'\n", path.c_str_utf8());
  return 0;
}

void FilterDB::destroy() {
  if (!db_.is_open()) {
    LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been deinitialzed (no-op)\n");
    return;
  }
  // SQLite does not fully close a connection that still has prepared statements, so the cache is
  // detached before Close.
  statements_.Detach();
  db_.Close();
  m_filter_db_path = ustring();
  LK_LOG(Logger::L_INFO, kComponent, "FilterDB has been deinitialzed\n");
}

// Inserts one row. The table name is spliced into the text, hence the check against two fixed
// names, while the values are bound, so quotes in a filter_desc cannot alter the statement.
int FilterDB::setFilterInfo(const char* table, uint64_t sess_id, int filter_type, const FilterInfo& entry) {
  // The table name cannot be bound; only the two task tables are accepted.
  if (table == nullptr || (std::strcmp(table, "filter_table") != 0 && std::strcmp(table, "white_list_table") != 0)) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB setFilter fail: %d.\n", SQLITE_MISUSE);
    return FILTER_DB_ERR_FAILED;
  }
  const std::string sql = std::string("INSERT INTO ") + table +
                          "  (sess_id, sync_id, filter_type, filter_desc) VALUES (?1, ?2, ?3, ?4)";
  // Shows the placeholders ?1 to ?4, not the user's filter values.
  LK_LOG(Logger::L_DEBUG, kComponent, "setFilter sql : %s\n", sql.c_str());
  const int rc = SqliteExec(statements_, sql, {sess_id, entry.sync_id, filter_type, entry.filter_desc});
  if (rc == SQLITE_OK) return 0;
  LK_LOG(Logger::L_ERR, kComponent, "FilterDB setFilter fail: %d.\n", sqlite3_errcode(db_.get()));
  return FILTER_DB_ERR_FAILED;
}

// Runs inside the caller's transaction and stops at the first failed insert, leaving the rows
// already written for the rollback. Example: two black_path entries and one white_ext entry give
// four rows, three in filter_table (the size row included) and one in white_list_table.
int FilterDB::WriteRecordLocked(uint64_t sess_id, const SelectiveSyncInfo& info) {
  struct Part {
    const std::set<FilterInfo>* set;
    const char* table;
    int type;
  };
  // Each pairing must match the switch in ConvertFilterDBToSelectiveSyncInfo or the check in its
  // white-list counterpart; otherwise an entry comes back in a different set or is dropped as
  // unknown.
  const Part parts[] = {
      {&info.black_path, "filter_table", FILTER_TYPE_PATH},
      {&info.black_name, "filter_table", FILTER_TYPE_NAME},
      {&info.black_prefix, "filter_table", FILTER_TYPE_PREFIX},
      {&info.black_suffix, "filter_table", FILTER_TYPE_SUFFIX},
      {&info.black_glob, "filter_table", FILTER_TYPE_GLOB},
      {&info.black_common_prefix, "filter_table", FILTER_TYPE_COMMON_PREFIX},
      {&info.white_ext, "white_list_table", FILTER_TYPE_EXT},
  };
  for (const Part& part : parts) {
    for (const FilterInfo& entry : *part.set) {
      if (setFilterInfo(part.table, sess_id, part.type, entry) != 0) return FILTER_DB_ERR_FAILED;
    }
  }
  // black_size is a single value, not a set, so its row is written even when all the sets are
  // empty.
  return setFilterInfo("filter_table", sess_id, FILTER_TYPE_FILE_SIZE, info.black_size);
}

// Clears the task from both tables. A DELETE that matches no row is no error in SQLite, so an
// unknown task gives 0, and a replace also works as a first write.
int FilterDB::DeleteRecordLocked(uint64_t sess_id) {
  for (const char* sql : {"DELETE FROM filter_table WHERE sess_id = ?1;",
                          "DELETE FROM white_list_table WHERE sess_id = ?1;"}) {
    if (SqliteExec(statements_, sql, {sess_id}) != SQLITE_OK) {
      LK_LOG(Logger::L_ERR, kComponent, "FiltetDB::removeSelectiveSyncInfo(%d): sess_id = %llu\n",
             sqlite3_errcode(db_.get()), static_cast<unsigned long long>(sess_id));
      return FILTER_DB_ERR_FAILED;
    }
  }
  return 0;
}

// Runs work between BEGIN and COMMIT; the caller holds m_db_mutex. work reports success with 0,
// and any other result leaves the transaction to be rolled back at scope end. what only labels the
// log lines.
template <typename Work>
int FilterDB::InTransactionLocked(const char* what, Work work) {
  if (!db_.is_open()) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: %s on a closed database\n", what);
    return FILTER_DB_ERR_FAILED;
  }
  // An immediate transaction takes the write lock at BEGIN, so a conflict with another writer
  // shows here, before work has changed anything.
  SqliteTransaction transaction(db_.get(),
                                {SqliteTransaction::Kind::kImmediate, SqliteTransaction::AtScopeEnd::kRollback});
  if (!transaction) {
    LK_LOG(Logger::L_ERR, kComponent, "FilterDB: %s: BEGIN failed: %s (%d)\n", what, db_.ErrorMessage(),
           sqlite3_errcode(db_.get()));
    return FILTER_DB_ERR_FAILED;
  }
  // Commit is tried only after work succeeded; a failed commit falls through to the same log and
  // rollback.
  if (work() == 0 && transaction.Commit()) return 0;
  // Logged before the guard rolls back, which sets the connection's error.
  LK_LOG(Logger::L_ERR, kComponent, "FilterDB: %s failed, rolled back: %s (%d)\n", what, db_.ErrorMessage(),
         sqlite3_errcode(db_.get()));
  return FILTER_DB_ERR_FAILED;
}

// Only adds rows and does not clear those the task already has; replaceSelectiveSyncInfo does that
// first.
int FilterDB::setSelectiveSyncInfo(uint64_t sess_id, const SelectiveSyncInfo& info) {
  cat::LockGuard lock(m_db_mutex);
  return InTransactionLocked("setSelectiveSyncInfo", [&] { return WriteRecordLocked(sess_id, info); });
}

int FilterDB::removeSelectiveSyncInfo(uint64_t sess_id) {
  cat::LockGuard lock(m_db_mutex);
  LK_LOG(Logger::L_DEBUG, kComponent, "removeSelectiveSyncInfo: sess_id = %llu\n",
         static_cast<unsigned long long>(sess_id));
  return InTransactionLocked("removeSelectiveSyncInfo", [&] { return DeleteRecordLocked(sess_id); });
}

// Delete and insert share one transaction, so if an insert fails the old filters come back, and
// other connections do not see the task without filters in between.
int FilterDB::replaceSelectiveSyncInfo(uint64_t sess_id, const SelectiveSyncInfo& info) {
  cat::LockGuard lock(m_db_mutex);
  return InTransactionLocked("replaceSelectiveSyncInfo", [&] {
    return DeleteRecordLocked(sess_id) == 0 ? WriteRecordLocked(sess_id, info) : FILTER_DB_ERR_FAILED;
  });
}

// A single statement is atomic by itself in SQLite, so no explicit transaction is opened. A closed
// database is reported through rc.
int FilterDB::setConfigItem(const ustring& key, const ustring& value) {
  cat::LockGuard lock(m_db_mutex);
  const int rc =
      SqliteExec(statements_, "INSERT OR REPLACE INTO config_table  (key, value) VALUES(?1, ?2);", {key, value});
  if (rc == SQLITE_OK) return 0;
  LK_LOG(Logger::L_ERR, kComponent, "setConfigItem fail: %s (%d).\n", db_.is_open() ? db_.ErrorMessage() : "closed",
         rc);
  return FILTER_DB_ERR_FAILED;
}

// Adds to what info already holds, as the sets are not cleared; pass a fresh object to get just
// the stored filters. A task without rows gives 0 and leaves info as it was. After a failure info
// may be partly filled.
int FilterDB::getSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info) {
  cat::LockGuard lock(m_db_mutex);
  if (ConvertFilterDBToSelectiveSyncInfo(sess_id, info) != 0) return FILTER_DB_ERR_FAILED;
  return ConvertWhiteFilterDBToSelectiveSyncInfo(sess_id, info);
}

namespace {

// Steps through the rows of `sql` (task id bound to ?1), handing each
// row's type and entry to `place`. Returns 0 or FILTER_DB_ERR_FAILED (rows placed so far stay).
template <typename Place>
int ReadTaskRows(SqliteStatementCache& statements, const char* sql, const char* name, uint64_t sess_id, Place place) {
  LK_LOG(Logger::L_DEBUG, kComponent, "%s sql : %s\n", name, sql);
  // Null when the cache has no connection, which is why the failure log below tests it before
  // asking for a message.
  sqlite3* db = statements.db();
  SqliteStatement statement;
  if (SqlitePrepare(statements, sql, {sess_id}, &statement) != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kComponent, "%s failed1 : %s (%d).\n", name, db != nullptr ? sqlite3_errmsg(db) : "closed",
           db != nullptr ? sqlite3_errcode(db) : 0);
    return FILTER_DB_ERR_FAILED;
  }
  const SqliteRecordLayout<FilterInfo>::Reader entry = EntryLayout().ReaderFor(statement.get());
  int rc;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    FilterInfo read;
    entry.Read(statement.get(), &read);
    place(SqliteRow(statement.get()).Int("filter_type"), std::move(read));
  }
  // The loop ends on any result but a row; only SQLITE_DONE means that all rows were read.
  if (rc != SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kComponent, "sqlite3_step: %s (%d)\n", sqlite3_errmsg(db), rc);
    return FILTER_DB_ERR_FAILED;
  }
  return 0;
}

}  // namespace

int FilterDB::ConvertFilterDBToSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info) {
  if (info == nullptr) return FILTER_DB_ERR_FAILED;
  return ReadTaskRows(statements_, "SELECT filter_type, sync_id, filter_desc FROM filter_table WHERE sess_id = ?1; ",
                      "ConvertFilterDBToSelectiveSyncInfo", sess_id, [info](int type, FilterInfo entry) {
                        switch (type) {
                          // Assigned rather than inserted: with several size rows, the last one
                          // read wins.
                          case FILTER_TYPE_FILE_SIZE: info->black_size = entry; break;
                          case FILTER_TYPE_NAME: info->black_name.insert(entry); break;
                          case FILTER_TYPE_PATH: info->black_path.insert(entry); break;
                          case FILTER_TYPE_COMMON_PREFIX: info->black_common_prefix.insert(entry); break;
                          case FILTER_TYPE_GLOB: info->black_glob.insert(entry); break;
                          case FILTER_TYPE_SUFFIX: info->black_suffix.insert(entry); break;
                          case FILTER_TYPE_PREFIX: info->black_prefix.insert(entry); break;
                          case FILTER_TYPE_EXT:
                            // An extension row kept in filter_table blacks out the suffix.
                            entry.filter_desc = ustring(std::string(".") + entry.filter_desc.c_str_utf8());
                            // A stored "bak" arrives here as ".bak". WriteRecordLocked saves
                            // black_suffix as FILTER_TYPE_SUFFIX, so writing info back changes the
                            // row's type.
                            info->black_suffix.insert(entry);
                            break;
                          // An unknown type is logged and skipped, and the read still returns 0
                          // with the other rows.
                          default: LK_LOG(Logger::L_ERR, kComponent, "Unknow filter_type: %d\n", type); break;
                        }
                      });
}

int FilterDB::ConvertWhiteFilterDBToSelectiveSyncInfo(uint64_t sess_id, SelectiveSyncInfo* info) {
  if (info == nullptr) return FILTER_DB_ERR_FAILED;
  return ReadTaskRows(statements_, "SELECT filter_type, sync_id, filter_desc FROM white_list_table WHERE sess_id = ?1;",
                      "ConvertWhiteFilterDBToSelectiveSyncInfo", sess_id, [info](int type, FilterInfo entry) {
                        // The only type accepted from this table. The extension is kept as stored,
                        // without the dot that the filter_table reader puts in front.
                        if (type == FILTER_TYPE_EXT) {
                          info->white_ext.insert(entry);
                        } else {
                          LK_LOG(Logger::L_ERR, kComponent, "Unknow filter_type: %d\n", type);
                        }
                      });
}
