#include "gui-data/filter-db-util.h"

#include <sqlite3.h>

#include <memory>
#include <string>

#include "filter/filter-db-schema.h"
#include "gui-data/sqlite-support.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace {

constexpr const char* kLog = "filter_db_util_debug";

using gui_data::DbFailure;
using gui_data::FailureOf;
using gui_data::Statement;

struct ConnectionCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Serialises the cleanups of this process; used by nothing else.
cat::ThreadMutex& CleanupMutex() {
  static cat::ThreadMutex mutex;
  return mutex;
}

// Opens `path` with `flags` and the busy time-out set. SQLITE_OK and the
// connection in `*out`, or the failure (nothing stays open).
DbFailure Open(const ustring& path, int flags, Connection* out) {
  DbFailure refused;
  if (gui_data::CheckOwnedDatabase(path.str(), &refused) < 0) return refused;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str_utf8(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) return FailureOf(raw, rc);
  sqlite3_busy_timeout(db.get(), kFilterDbBusyTimeoutMs);
  *out = std::move(db);
  return DbFailure{};
}

// The default rule as a statement: the id is a number and the pattern a
// constant, so nothing from outside is spliced into the text.
std::string DefaultRuleInsert(uint64_t sess_id) {
  return "INSERT INTO white_list_table (sess_id, sync_id, filter_type, filter_desc) VALUES (" +
         std::to_string(sess_id) + ", 0, " + std::to_string(kDefaultWhiteListFilterType) + ", '" +
         kDefaultWhiteListPattern + "');";
}

// How many tables of the open `db` are named exactly `table`; -1 (logged)
// when the test fails.
int TablesNamed(sqlite3* db, const ustring& table) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?1;", -1, &raw,
                              nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "IsTableExist: sqlite3_prepare_v2: %s (%d)\n", sqlite3_errmsg(db), rc);
    return -1;
  }
  sqlite3_bind_text(stmt.get(), 1, table.c_str_utf8(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
  rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", rc, sqlite3_errmsg(db));
    return -1;
  }
  return static_cast<int>(sqlite3_column_int64(stmt.get(), 0));
}

}  // namespace

int InsertWhiteListDBDefaultValue(const ustring& path, uint64_t sess_id) {
  const std::string script = std::string(kFilterDbJournalPragmas) + "BEGIN IMMEDIATE;" +
                             FilterDbSchemaStatements(kFilterDbWindowProgramVersion) +
                             DefaultRuleInsert(sess_id) + "COMMIT;";
  // It names the user's rules: the owner's alone before SQLite, whose
  // journals take the file's mode, first opens it.
  DbFailure prepare_failure;
  if (gui_data::PrepareOwnerOnlyFile(path.str(), &prepare_failure) < 0) {
    const DbFailure& failure = prepare_failure;
    LK_LOG(Logger::L_ERR, kLog, "InsertWhiteListDBDefaultValue: Failed to open database at '%s' for session %llu. [%d] %s\n",
           path.c_str_utf8(), static_cast<unsigned long long>(sess_id), failure.code, failure.message.c_str());
    return -1;
  }
  Connection db;
  DbFailure failure = Open(path, SQLITE_OPEN_READWRITE, &db);
  if (failure.code != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "InsertWhiteListDBDefaultValue: Failed to open database at '%s' for session %llu. [%d] %s\n",
           path.c_str_utf8(), static_cast<unsigned long long>(sess_id), failure.code, failure.message.c_str());
    return -1;
  }
  const int rc = sqlite3_exec(db.get(), script.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    failure = FailureOf(db.get(), rc);
    db.reset();  // closing rolls back what the script left open
    LK_LOG(Logger::L_ERR, kLog, "InsertWhiteListDBDefaultValue '%s' %llu fail: [%d] %s\n", path.c_str_utf8(),
           static_cast<unsigned long long>(sess_id), failure.code, failure.message.c_str());
    return -1;
  }
  db.reset();
  LK_LOG(Logger::L_DEBUG, kLog, "InsertWhiteListDBDefaultValue SUCCESS '%s' %llu\n", path.c_str_utf8(),
         static_cast<unsigned long long>(sess_id));
  return 0;
}

bool IsTableExist(sqlite3* db, const ustring& table) { return TablesNamed(db, table) > 0; }

int CleanUpFilterDBBySession(const ustring& path, uint64_t sess_id) {
  const std::string id = std::to_string(sess_id);
  const std::string sql = "BEGIN IMMEDIATE TRANSACTION;"
                          "DELETE FROM filter_table WHERE sess_id = " + id + ";"
                          "DELETE FROM filter_range_table WHERE sess_id = " + id + ";"
                          "END TRANSACTION;";
  if (!IsFileExist(path, false)) {
    LK_LOG(Logger::L_INFO, kLog, "filter db is not exist\n");
    return 0;
  }
  // Opened without creation: a file removed since the test stays removed.
  Connection db;
  DbFailure failure = Open(path, SQLITE_OPEN_READWRITE, &db);
  if (failure.code != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "CleanUpFilterDBBySession: Failed to open database at '%s' for session %llu. [%d] %s\n",
           path.c_str_utf8(), static_cast<unsigned long long>(sess_id), failure.code, failure.message.c_str());
    return -1;
  }
  enum class Outcome { kDone, kNoTables, kFailed } outcome;
  {
    cat::LockGuard hold(CleanupMutex());
    // A file whose tables cannot even be looked up (not a database) is a
    // failure, not a file without rules.
    const int filters = TablesNamed(db.get(), "filter_table");
    const int ranges = filters < 0 ? -1 : TablesNamed(db.get(), "filter_range_table");
    if (filters < 0 || ranges < 0) {
      failure = FailureOf(db.get(), sqlite3_errcode(db.get()));
      outcome = Outcome::kFailed;
    } else if (filters == 0 || ranges == 0) {
      outcome = Outcome::kNoTables;
    } else {
      const int rc = sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, nullptr);
      if (rc == SQLITE_OK) {
        outcome = Outcome::kDone;
      } else {
        failure = FailureOf(db.get(), rc);
        outcome = Outcome::kFailed;
      }
    }
    db.reset();  // closing rolls back a transaction a failed deletion left open
  }
  switch (outcome) {
    case Outcome::kNoTables:
      LK_LOG(Logger::L_INFO, kLog, "Filter event table does not exist, bail out\n");
      return 0;
    case Outcome::kFailed:
      LK_LOG(Logger::L_ERR, kLog, "CleanUpFilterDBBySession '%s' %llu fail: [%d] %s\n", path.c_str_utf8(),
             static_cast<unsigned long long>(sess_id), failure.code, failure.message.c_str());
      return -1;
    case Outcome::kDone:
      break;
  }
  LK_LOG(Logger::L_DEBUG, kLog, "CleanUpFilterDBBySession Done '%s' %llu\n", path.c_str_utf8(),
         static_cast<unsigned long long>(sess_id));
  return 0;
}
