/*
 * Keeps a log of file actions in one SQLite table, with a small key/value table beside it that
 * holds the schema version, the number of recorded updates and how many ids of history to keep. A
 * process-wide object owns a single connection: initialize() opens it and creates what is missing,
 * and until that succeeds the other operations report failure, except deinitialize(), which does
 * nothing. Every use of the connection happens under mu_. The methods note an outcome inside the
 * lock and do most of their logging and all writing to the caller's variables after it is
 * released. Queries build their WHERE text and its bound values together, so the two have to stay
 * in step.
 */
#include "gui-data/history-db.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "gui-data/sqlite-support.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "lib/log.h"
#include "lib/platform/fs.h"

namespace {

constexpr const char* kLog = "history_db_debug";
// Five minutes. SQLite waits inside the call, with mu_ held, so while one method waits for another
// connection's lock the other methods queue behind it.
constexpr int kBusyTimeoutMs = 300000;

// The journal settings cannot change inside a transaction, so they come
// first; then everything missing is made in one immediate transaction.
constexpr const char* kCreationScript =
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS config_table ("
    "key VARCHAR PRIMARY KEY ON CONFLICT REPLACE, "
    "value VARCHAR DEFAULT '');"
    "CREATE TABLE IF NOT EXISTS history_table ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "session_id INTEGER DEFAULT 0, "
    "action INTEGER DEFAULT 0, "
    "update_time INTEGER DEFAULT 0, "
    "is_dir INTEGER DEFAULT 0, "
    "name TEXT NOT NULL COLLATE NOCASE, "
    "path TEXT NOT NULL COLLATE NOCASE, "
    "opt TEXT NOT NULL COLLATE NOCASE, "
    "sync_folder TEXT NOT NULL COLLATE NOCASE);"
    "CREATE INDEX IF NOT EXISTS history_table_path_idx ON history_table(path);"
    "INSERT OR IGNORE INTO config_table VALUES('release_version', '16');"
    "INSERT OR IGNORE INTO config_table VALUES('rotate_cnt', '100000');"
    "INSERT OR IGNORE INTO config_table VALUES('update_cnt', '0');"
    "COMMIT;";

// The order is a contract with ReadRow, which fetches these columns by position, 0 to 7. A column
// added or moved here has to be added or moved there too.
constexpr const char* kColumns = "SELECT session_id, action, update_time, is_dir, name, path, opt, sync_folder ";

using gui_data::DbFailure;
using gui_data::FailureOf;
using gui_data::Statement;

// On an error sqlite3_prepare_v2 leaves raw null, so *out then holds no statement and must not be
// bound or stepped.
int Prepare(sqlite3* db, const std::string& sql, Statement* out) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
  out->reset(raw);
  return rc;
}

// The WHERE part of a query and the values its parameters take, in order.
struct WherePart {
  // Holds as many "?" as numbers has elements, plus one when has_keyword is set. SQLite treats a
  // parameter left unbound as NULL, so a mismatch would quietly change what matches.
  std::string sql;
  std::vector<int64_t> numbers;  // bound first, in order
  bool has_keyword = false;      // then the keyword, when set
};

// Each condition appends its text and its values in the same step, which keeps them in the same
// order. For session 7, action mask 6 and since 100, the text has four "?" and numbers is {7, 6,
// 6, 100}; a keyword would then be parameter 5.
WherePart BuildWhere(const HistoryFilter& f) {
  WherePart w;
  // A condition that is true for each row, so that the optional ones can all start with AND, and a
  // filter that asks for nothing is still valid SQL.
  w.sql = " WHERE 1";
  if (!f.all_sessions) {
    w.sql += " AND session_id = ?";
    // The same cast as in updateFileEntry. SQLite integers are signed, so an id above the signed
    // range is stored as a negative number and found again only if it is converted the same way
    // here.
    w.numbers.push_back(static_cast<int64_t>(f.session_id));
  }
  if (!f.all_actions) {
    // All bits of the mask must be set in the action, not just one. With mask 6, action 7 matches
    // (7 & 6 = 6) but action 2 does not (2 & 6 = 2). A mask of 0 matches each row. The mask fills
    // two parameters, hence the two pushes.
    w.sql += " AND (action & ?) = ?";
    w.numbers.push_back(f.action_mask);
    w.numbers.push_back(f.action_mask);
  }
  if (f.has_until) {
    w.sql += " AND update_time <= ?";
    w.numbers.push_back(f.until);
  }
  if (f.has_since) {
    w.sql += " AND update_time >= ?";
    w.numbers.push_back(f.since);
  }
  if (f.files_only) w.sql += " AND is_dir = 0 ";
  if (!f.keyword.empty()) {
    // Bound, not spliced: a quote is a quote, while "%" and "_" keep their
    // wild-card meaning inside LIKE.
    w.sql += " AND name LIKE '%' || ? || '%'";
    // The keyword's "?" is the last one in the text, which is what lets BindWhere bind it after
    // all the numbers. A numeric condition has to be added above this one.
    w.has_keyword = true;
  }
  // GROUP BY has to follow the last condition. The path column is declared NOCASE, so paths that
  // differ only in ASCII letter case fall into one group.
  if (f.group_by_path) w.sql += " GROUP BY path";
  return w;
}

// Binds the WHERE part's values from parameter 1 on; the SQLite code.
int BindWhere(sqlite3_stmt* stmt, const WherePart& w, const std::string& keyword) {
  int index = 1;
  for (int64_t n : w.numbers) {
    const int rc = sqlite3_bind_int64(stmt, index++, n);
    if (rc != SQLITE_OK) return rc;
  }
  // index now stands one past the last number, which is the keyword's place.
  if (w.has_keyword) return sqlite3_bind_text(stmt, index, keyword.c_str(), -1, SQLITE_TRANSIENT);
  return SQLITE_OK;
}

// sqlite3_column_text returns null for an SQL NULL, which is turned into an empty string. The
// pointer belongs to SQLite and is valid only until the statement moves on or is finalized, so it
// must not be kept.
ustring TextColumn(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return ustring(text != nullptr ? reinterpret_cast<const char*>(text) : "");
}

// The statement must stand on a row (its last step gave SQLITE_ROW) and must select kColumns.
void ReadRow(sqlite3_stmt* stmt, HistoryEntry* e) {
  // Undoes the cast made on insertion: an id of 2^64 - 1 is stored as -1 and comes back as 2^64 -
  // 1.
  e->session_id = static_cast<uint64_t>(sqlite3_column_int64(stmt, 0));
  e->action = sqlite3_column_int(stmt, 1);
  // Read as 64 bits first, because a time above 2147483647, such as 3000000000, fits the unsigned
  // field but not the int that sqlite3_column_int returns.
  e->update_time = static_cast<uint32_t>(sqlite3_column_int64(stmt, 2));
  e->is_dir = sqlite3_column_int64(stmt, 3) != 0;
  e->name = TextColumn(stmt, 4);
  e->path = TextColumn(stmt, 5);
  e->opt = TextColumn(stmt, 6);
  e->sync_folder = TextColumn(stmt, 7);
}

void LogEntry(const HistoryEntry& e) {
  LK_LOG(Logger::L_DEBUG, kLog, "Entry: {session_id=%llu, action=%d, is_dir = %d, name='%s', path='%s' }\n",
         static_cast<unsigned long long>(e.session_id), e.action, e.is_dir ? 1 : 0, e.name.c_str_utf8(),
         e.path.c_str_utf8());
}

void LogClosed() { LK_LOG(Logger::L_INFO, kLog, "HistoryDB has not been initialized\n"); }

}  // namespace

// The object is created on the first call, and C++ guarantees that this happens once even with
// several threads. Since it is never deleted, its destructor does not close the connection at
// exit; deinitialize() has to be called for that.
HistoryDB& HistoryDB::getInstance() {
  static HistoryDB* instance = new HistoryDB();  // lives to the end of the process
  return *instance;
}

HistoryDB::HistoryDB() { LK_LOG(Logger::L_DEBUG, kLog, "HistoryDB constructed\n"); }

HistoryDB::~HistoryDB() {
  deinitialize();
  LK_LOG(Logger::L_DEBUG, kLog, "HistoryDB deconstructed\n");
}

// Returns 0 when the database is open afterwards, else -1 with the object still closed, so the
// call can be repeated. When a database is already open, the given path is ignored, even if it
// differs; deinitialize() has to come first to switch files.
int HistoryDB::initialize(const ustring& path) {
  const std::string file = path.str();
  enum class Outcome { kOpened, kAlreadyOpen, kOpenFailed, kScriptFailed } outcome;
  DbFailure failure;
  std::string script_error;
  {
    cat::LockGuard hold(mu_);
    if (db_ != nullptr) {
      outcome = Outcome::kAlreadyOpen;
    } else if (gui_data::PrepareOwnerOnlyFile(file, &failure) < 0) {
      outcome = Outcome::kOpenFailed;
    } else {
      sqlite3* db = nullptr;
      // Without SQLITE_OPEN_CREATE, SQLite does not make the file itself; it has to exist by now,
      // which is left to PrepareOwnerOnlyFile.
      int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
      if (rc != SQLITE_OK) {
        outcome = Outcome::kOpenFailed;
        // The error is taken before the close because its text belongs to the connection. SQLite
        // usually hands out a handle even when opening fails, and that handle still has to be
        // closed.
        failure = FailureOf(db, rc);
        sqlite3_close(db);
      } else {
        // Set before the script runs, so that its BEGIN IMMEDIATE already waits for another
        // writer.
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        char* error_text = nullptr;
        // The script can run on each opening: tables and index are made only if absent, and INSERT
        // OR IGNORE overrides the key's ON CONFLICT REPLACE, so stored counters and settings keep
        // their values.
        rc = sqlite3_exec(db, kCreationScript, nullptr, nullptr, &error_text);
        if (rc != SQLITE_OK) {
          outcome = Outcome::kScriptFailed;
          failure = FailureOf(db, rc);
          // Copied first, since SQLite allocated the text and sqlite3_free releases it on the next
          // line.
          script_error = error_text != nullptr ? error_text : "";
          sqlite3_free(error_text);
          sqlite3_close(db);  // rolls back what the script began
        } else {
          outcome = Outcome::kOpened;
          // Set only once the whole script has succeeded, so a non-null db_ means that the tables
          // and configuration rows have been set up. The other methods rely on this.
          db_ = db;
          path_ = file;
        }
      }
    }
  }
  switch (outcome) {
    case Outcome::kAlreadyOpen:
      LK_LOG(Logger::L_INFO, kLog, "HistoryDB has been initialized (no-op)\n");
      return 0;
    case Outcome::kOpenFailed:
      LK_LOG(Logger::L_ERR, kLog, "HistoryDB: Failed to open database at '%s'. [%d] %s\n", file.c_str(), failure.code,
             failure.message.c_str());
      break;
    case Outcome::kScriptFailed:
      LK_LOG(Logger::L_ERR, kLog, "HistoryDB: Failed to initialize database at '%s'. [%d] %s\n", file.c_str(),
             failure.code, failure.message.c_str());
      LK_LOG(Logger::L_ERR, kLog, "initialize fail %s\n", script_error.c_str());
      break;
    case Outcome::kOpened:
      LK_LOG(Logger::L_INFO, kLog, "HistoryDB has been initialized with location '%s'\n", file.c_str());
      break;
  }
  LK_LOG(Logger::L_INFO, kLog, "Initialize history db done\n");
  return outcome == Outcome::kOpened ? 0 : -1;
}

// Harmless when nothing is open, so it can be called repeatedly. Afterwards initialize() may open
// the same or another file.
void HistoryDB::deinitialize() {
  bool was_open = false;
  {
    cat::LockGuard hold(mu_);
    if (db_ != nullptr) {
      // sqlite3_close refuses to close a connection that still has prepared statements. The
      // methods here keep theirs in local variables declared after the lock guard, so they are
      // finalized before mu_ is released and none is left at this point.
      sqlite3_close(db_);
      db_ = nullptr;
      path_.clear();
      was_open = true;
    }
  }
  LK_LOG(Logger::L_INFO, kLog, was_open ? "HistoryDB has been deinitialzed\n" : "HistoryDB has been deinitialzed (no-op)\n");
}

// Adds the entry, raises the update counter and trims old rows, all or nothing: on failure the
// counter does not count an entry that was not stored. Returns 0, or -1 when closed or when a step
// fails.
int HistoryDB::updateFileEntry(const HistoryEntry& entry) {
  DbFailure failure;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      // A mark for "not open" that cannot be mistaken for an SQLite result, as those are not
      // negative.
      failure.code = -1;
    } else {
      // One transaction. A step that fails leaves it open (sqlite3_exec
      // stops at the error), so it is rolled back here, explicitly.
      int rc = sqlite3_exec(db_, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) {
        Statement insert;
        rc = Prepare(db_,
                     "INSERT INTO history_table (session_id, action, update_time, is_dir, name, path, opt, "
                     "sync_folder) VALUES (?, ?, ?, ?, ?, ?, ?, ?);",
                     &insert);
        if (rc == SQLITE_OK) {
          sqlite3_stmt* s = insert.get();
          sqlite3_bind_int64(s, 1, static_cast<int64_t>(entry.session_id));
          sqlite3_bind_int64(s, 2, entry.action);
          sqlite3_bind_int64(s, 3, entry.update_time);
          sqlite3_bind_int(s, 4, entry.is_dir ? 1 : 0);
          sqlite3_bind_text(s, 5, entry.name.c_str_utf8(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(s, 6, entry.path.c_str_utf8(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(s, 7, entry.opt.c_str_utf8(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_text(s, 8, entry.sync_folder.c_str_utf8(), -1, SQLITE_TRANSIENT);
          rc = sqlite3_step(s);
          // An INSERT that succeeds ends in SQLITE_DONE. It is mapped to SQLITE_OK so that the
          // checks below need to know only one success value.
          if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        // Trimming goes by id, not by counting rows. With rotate_cnt 100000 and a newest id of
        // 100005, rows with an id below 5 are deleted and ids 5 to 100005 stay. Gaps left by
        // earlier deletions count towards the distance. COMMIT comes last, so an error in either
        // statement before it keeps it from running.
        if (rc == SQLITE_OK) {
          rc = sqlite3_exec(db_,
                            "UPDATE config_table SET value = value + 1 WHERE key = 'update_cnt';"
                            "DELETE FROM history_table WHERE id < (SELECT max(id) FROM history_table) - "
                            "(SELECT value FROM config_table WHERE key = 'rotate_cnt');"
                            "COMMIT;",
                            nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
          // Taken before the rollback, which would replace the connection's error text.
          failure = FailureOf(db_, rc);
          // Some errors, such as a full disk, can make SQLite roll back by itself; autocommit is
          // then on again and a ROLLBACK would only fail. If the transaction is still open it must
          // end here, or the next BEGIN on this shared connection would fail.
          if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
        }
      } else {
        failure = FailureOf(db_, rc);
      }
    }
  }
  // Tested before the general check, which would otherwise report a closed database as an SQLite
  // error.
  if (failure.code == -1) {
    LogClosed();
    return -1;
  }
  if (failure.code != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "updateFileEntry fail ret = %d %s\n", failure.code, failure.message.c_str());
    return -1;
  }
  return 0;
}

namespace {

// Runs one statement with up to one bound number; SQLITE_OK or its code.
int RunStatement(sqlite3* db, const char* sql, const int64_t* number, DbFailure* failure) {
  Statement stmt;
  int rc = Prepare(db, sql, &stmt);
  // A null number means that the statement has no parameter.
  if (rc == SQLITE_OK && number != nullptr) rc = sqlite3_bind_int64(stmt.get(), 1, *number);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt.get());
    // One step is enough for the statements run here, which return no rows; stopping on a row
    // would count as success too.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) rc = SQLITE_OK;
  }
  // *failure is written only on an error, so callers can ignore the return value and test the
  // failure they passed in, whose code starts as SQLITE_OK.
  if (rc != SQLITE_OK) *failure = FailureOf(db, rc);
  return rc;
}

}  // namespace

// Removes the entries of all sessions but leaves config_table alone, so the update counter and the
// rotation setting survive. Because of AUTOINCREMENT, new ids go on from the old ones instead of
// restarting at 1.
int HistoryDB::clearHistoryDB() {
  LK_LOG(Logger::L_DEBUG, kLog, "clear HistoryDB\n");
  DbFailure failure;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      failure.code = -1;
    } else {
      (void)RunStatement(db_, "DELETE FROM history_table;", nullptr, &failure);
    }
  }
  // The comma expression logs and then yields -1 as the return value.
  if (failure.code == -1) return LogClosed(), -1;
  if (failure.code != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "clearHistoryDB fail ret = %d %s\n", failure.code, failure.message.c_str());
    return -1;
  }
  return 0;
}

// Deletes one session's rows. A session without rows is a success, since a DELETE that matches
// nothing is no error.
int HistoryDB::clearHistoryDB(uint64_t session_id) {
  LK_LOG(Logger::L_DEBUG, kLog, "clear session '%llu' HistoryDB\n", static_cast<unsigned long long>(session_id));
  DbFailure failure;
  // Has to be the same conversion as on insertion, or ids above the signed range would not match.
  const int64_t id = static_cast<int64_t>(session_id);
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      failure.code = -1;
    } else {
      (void)RunStatement(db_, "DELETE FROM history_table WHERE session_id = ?;", &id, &failure);
    }
  }
  if (failure.code == -1) return LogClosed(), -1;
  if (failure.code != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "clearHistoryDB fail ret = %d %s\n", failure.code, failure.message.c_str());
    return -1;
  }
  return 0;
}

// Reads how many entries updateFileEntry has committed since the counter was last reset; clearing
// or trimming the history does not lower it. *count is written only when 0 is returned.
int HistoryDB::getUpdateCount(int32_t* count) {
  enum class Outcome { kClosed, kPrepareFailed, kNoRow, kOk } outcome;
  DbFailure failure;
  int32_t value = 0;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      outcome = Outcome::kClosed;
    } else {
      Statement stmt;
      int rc = Prepare(db_, "SELECT value FROM config_table WHERE key = 'update_cnt';", &stmt);
      if (rc != SQLITE_OK) {
        outcome = Outcome::kPrepareFailed;
        failure = FailureOf(db_, rc);
      } else if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) {
        // Covers a missing key (SQLITE_DONE) as well as a real error from the step.
        outcome = Outcome::kNoRow;
        failure = FailureOf(db_, rc);
      } else {
        outcome = Outcome::kOk;
        // The value is stored as text; SQLite converts it here, so '12' gives 12.
        value = sqlite3_column_int(stmt.get(), 0);
      }
    }
  }
  switch (outcome) {
    case Outcome::kClosed:
      LogClosed();
      return -1;
    case Outcome::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "getUpdateCount: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(), failure.code);
      return -1;
    case Outcome::kNoRow:
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
      return -1;
    case Outcome::kOk:
      break;
  }
  *count = value;
  return 0;
}

// Only updates an existing row. It relies on the creation script having made the update_cnt key;
// were the key gone, this would change nothing and still return 0.
int HistoryDB::resetUpdateCount() {
  DbFailure failure;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      failure.code = -1;
    } else {
      (void)RunStatement(db_, "UPDATE config_table SET value = '0' WHERE key = 'update_cnt';", nullptr, &failure);
    }
  }
  if (failure.code == -1) return LogClosed(), -1;
  if (failure.code != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "resetUpdateCount: sqlite3_exec: %s (%d)\n", failure.message.c_str(), failure.code);
    return -1;
  }
  return 0;
}

// Only stores the setting; rows are trimmed by the next updateFileEntry. With count 2 and ids 1 to
// 10 present, the next entry gets id 11 and ids below 9 go, leaving 9, 10 and 11.
int HistoryDB::setRotateCount(uint32_t count) {
  DbFailure failure;
  // Widened to 64 bits so that the largest counts stay positive when bound.
  const int64_t value = count;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      failure.code = -1;
    } else {
      // Stored as decimal text, as the creation script stores it.
      (void)RunStatement(db_, "INSERT OR REPLACE INTO config_table VALUES('rotate_cnt', CAST(? AS TEXT));", &value,
                         &failure);
    }
  }
  if (failure.code == -1) return LogClosed(), -1;
  if (failure.code != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "setRotateCount: sqlite3_exec: %s (%d)\n", failure.message.c_str(), failure.code);
    return -1;
  }
  return 0;
}

// Fetches the newest entry, the one with the highest id. An empty table also gives 0 and leaves
// *entry untouched, so a caller who must tell the two apart has to preset the entry.
int HistoryDB::dumpFileEntry(HistoryEntry* entry) {
  const std::string sql = std::string(kColumns) +
                          "FROM history_table WHERE id IN (SELECT id FROM history_table ORDER BY id DESC LIMIT 1);";
  LK_LOG(Logger::L_DEBUG, kLog, "sql = %s\n", sql.c_str());
  enum class Outcome { kClosed, kPrepareFailed, kStepFailed, kEmpty, kRow } outcome;
  DbFailure failure;
  HistoryEntry row;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      outcome = Outcome::kClosed;
    } else {
      Statement stmt;
      int rc = Prepare(db_, sql, &stmt);
      if (rc != SQLITE_OK) {
        outcome = Outcome::kPrepareFailed;
        failure = FailureOf(db_, rc);
      } else {
        rc = sqlite3_step(stmt.get());
        if (rc == SQLITE_ROW) {
          outcome = Outcome::kRow;
          ReadRow(stmt.get(), &row);
        } else if (rc == SQLITE_DONE) {
          outcome = Outcome::kEmpty;
        } else {
          outcome = Outcome::kStepFailed;
        }
      }
    }
  }
  switch (outcome) {
    case Outcome::kClosed:
      LogClosed();
      return -1;
    case Outcome::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "dumpFileEntry: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(), failure.code);
      return -1;
    case Outcome::kStepFailed:
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step failed\n");
      return -1;
    case Outcome::kEmpty:
      return 0;
    case Outcome::kRow:
      break;
  }
  LogEntry(row);
  *entry = row;
  return 0;
}

// Returns the number of matching entries, or of distinct matching paths when group_by_path is set,
// and -1 on failure; 0 is a real answer. limit and offset play no part.
int64_t HistoryDB::entryCount(const HistoryFilter& filter) {
  const WherePart where = BuildWhere(filter);
  std::string sql = "SELECT count(id) FROM history_table " + where.sql;
  // With GROUP BY the inner query gives one row per path instead of a total, so its rows are
  // counted. For entries with paths a, a and b it yields 2 and 1, and the outer count is 2. With
  // no match it yields no row, and the outer count is still a row with 0.
  if (filter.group_by_path) sql = "SELECT count(*) from ( " + sql + " ) ";
  sql += " ;";
  const std::string keyword = filter.keyword.str();
  enum class Outcome { kClosed, kPrepareFailed, kNoRow, kOk } outcome;
  DbFailure failure;
  int64_t count = 0;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      outcome = Outcome::kClosed;
    } else {
      Statement stmt;
      int rc = Prepare(db_, sql, &stmt);
      // Binding is skipped when preparing failed, since there is no statement then. Either failure
      // ends in the same outcome below.
      if (rc == SQLITE_OK) rc = BindWhere(stmt.get(), where, keyword);
      if (rc != SQLITE_OK) {
        outcome = Outcome::kPrepareFailed;
        failure = FailureOf(db_, rc);
      } else if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) {
        outcome = Outcome::kNoRow;
        failure = FailureOf(db_, rc);
      } else {
        outcome = Outcome::kOk;
        count = sqlite3_column_int64(stmt.get(), 0);
      }
    }
  }
  switch (outcome) {
    case Outcome::kClosed:
      LK_LOG(Logger::L_INFO, kLog, "entryCount: HistoryDB has not been initialized\n");
      return -1;
    case Outcome::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "entryCount: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(), failure.code);
      return -1;
    case Outcome::kNoRow:
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", failure.code, failure.message.c_str());
      return -1;
    case Outcome::kOk:
      break;
  }
  return count;
}

// Lists matching entries newest first, one page at a time. *out is replaced, not appended to, and
// only on success: if a step fails midway, the rows read so far are dropped and the caller's list
// stays as it was.
int HistoryDB::getFileEntryList(const HistoryFilter& filter, QList<HistoryEntry>* out) {
  const WherePart where = BuildWhere(filter);
  // limit and offset are written in as numbers, not as "?", so the parameters are just those of
  // the WHERE part, as BindWhere expects. rowid is another name for id, so the order is that of
  // insertion.
  const std::string sql = std::string(kColumns) + "FROM history_table" + where.sql + " ORDER BY rowid DESC LIMIT " +
                          std::to_string(filter.limit) + " offset " + std::to_string(filter.offset) + ";";
  LK_LOG(Logger::L_DEBUG, kLog, "sql = %s\n", sql.c_str());
  const std::string keyword = filter.keyword.str();
  enum class Outcome { kClosed, kPrepareFailed, kStepFailed, kDone } outcome;
  DbFailure failure;
  QList<HistoryEntry> rows;
  {
    cat::LockGuard hold(mu_);
    if (db_ == nullptr) {
      outcome = Outcome::kClosed;
    } else {
      Statement stmt;
      int rc = Prepare(db_, sql, &stmt);
      if (rc == SQLITE_OK) rc = BindWhere(stmt.get(), where, keyword);
      if (rc != SQLITE_OK) {
        outcome = Outcome::kPrepareFailed;
        failure = FailureOf(db_, rc);
      } else {
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
          HistoryEntry e;
          ReadRow(stmt.get(), &e);
          rows.append(std::move(e));
        }
        // The loop ends on anything that is not a row; only SQLITE_DONE means that the result is
        // complete.
        outcome = rc == SQLITE_DONE ? Outcome::kDone : Outcome::kStepFailed;
      }
    }
  }
  switch (outcome) {
    case Outcome::kClosed:
      LogClosed();
      return -1;
    case Outcome::kPrepareFailed:
      LK_LOG(Logger::L_ERR, kLog, "dumpFileEntry: sqlite3_prepare_v2: %s (%d)\n", failure.message.c_str(), failure.code);
      return -1;
    case Outcome::kStepFailed:
      LK_LOG(Logger::L_ERR, kLog, "sqlite3_step failed\n");
      return -1;
    case Outcome::kDone:
      break;
  }
  // Runs on the local copy after the lock is released, so logging a long page does not hold up
  // other threads.
  for (const HistoryEntry& e : rows) LogEntry(e);
  *out = std::move(rows);
  return 0;
}
