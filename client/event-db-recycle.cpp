// Recycle-bin records (recycle_bin_table) and the three-way-merge queue
// (scan_path_table).
#include <sqlite3.h>

#include <ctime>

#include "client/event-db-internal.h"
#include "client/event-db.h"
#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

using namespace event_db_internal;

namespace {

uint64_t Now() { return static_cast<uint64_t>(std::time(nullptr)); }

}  // namespace

// Moves one file's row from the event table to the bin as a single change under the lock. The copy
// must come first, because it reads the row that the next statement deletes. Each step runs only
// if the one before succeeded, so the code returned is that of the first failure.
int FileEventDB::dumpFileToRecycleBin(const ustring& unique_path, const ustring& path) {
  const std::string p = path.str();
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    // The equality takes the path itself and the half-open range takes what lies below it. A
    // sibling such as /a/b.txt sorts before /a/b/ and stays untouched.
    const SqliteValues subtree{p, p + "/", SubtreeEnd(p)};
    // Size and hashes come from the event row. If the path has none, the SELECT is empty, nothing
    // is inserted and the step still counts as a success.
    int rc = SqliteExec(*statements_,
                        "INSERT INTO recycle_bin_table (path, relPath, fileSize, fileCheckSum, macHash, time) "
                        "SELECT ?1, ?2, fileSize, fileCheckSum, macHash, strftime('%s','now') FROM event_table "
                        "WHERE path = ?2;",
                        {unique_path, p});
    if (rc == SQLITE_OK) rc = SqliteExec(*statements_, "DELETE FROM event_table WHERE path = ?1;", {p});
    if (rc == SQLITE_OK)
      rc = SqliteExec(*statements_, "DELETE FROM local_filter_table WHERE (path = ?1 OR (path >= ?2 AND path < ?3));",
                      subtree);
    if (rc == SQLITE_OK)
      rc = SqliteExec(*statements_, "DELETE FROM server_filter_table WHERE (path = ?1 OR (path >= ?2 AND path < ?3));",
                      subtree);
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB dumpFileToRecycleBin fail: %s (%d).\n",
                     SqliteMessage(db_.get(), rc), rc);
    return rc;
  });
}

// Writes one record for the folder, then one for each regular file below it, then deletes the
// whole subtree from three tables. Subfolders get no record of their own. The folder's record does
// not depend on an event row: it is inserted with size 0 and empty hashes in any case.
int FileEventDB::dumpDirToRecycleBin(const ustring& unique_path, const ustring& path) {
  // The length of this string in bytes sets where the copied names are cut. For /docs/sub it is 9,
  // so substr starts at 10: /docs/sub/f3 leaves /f3, and under /bin/sub it becomes /bin/sub/f3.
  // The CAST to BLOB in the SQL makes substr count bytes as well; on text it would count
  // characters and cut in the wrong place after a non-ASCII folder name.
  const std::string p = path.str();
  // Taken once, so the folder and its files carry the same time and meet a rotation cut together.
  const uint64_t now = Now();
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    const SqliteValues subtree{p, p + "/", SubtreeEnd(p)};
    int rc = SqliteExec(*statements_,
                        "INSERT INTO recycle_bin_table (path, relPath, fileSize, fileCheckSum, macHash, time) "
                        "VALUES (?1, ?2, 0, '', '', ?3);",
                        {unique_path, p, now});
    // The regular files below the folder, under the folder's unique name.
    if (rc == SQLITE_OK)
      rc = SqliteExec(*statements_,
                      "INSERT INTO recycle_bin_table (path, relPath, fileSize, fileCheckSum, macHash, time) "
                      "SELECT (?1 || substr(CAST(path AS BLOB), ?2)), path, fileSize, fileCheckSum, macHash, ?3 "
                      "FROM event_table WHERE fileType = 0 AND path >= ?4 AND path < ?5;",
                      {unique_path, static_cast<uint64_t>(p.size() + 1), now, p + "/", SubtreeEnd(p)});
    // The deletes come after the copy, which still needs the event rows. The table names are fixed
    // literals, so this yields just three different texts, and the path itself is bound.
    for (const char* table : {"event_table", "local_filter_table", "server_filter_table"}) {
      // Stopping here keeps the first error in rc; another pass would overwrite it.
      if (rc != SQLITE_OK) break;
      rc = SqliteExec(*statements_,
                      std::string("DELETE FROM ") + table + " WHERE (path = ?1 OR (path >= ?2 AND path < ?3));",
                      subtree);
    }
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB dumpDirToRecycleBin fail: %s (%d).\n",
                     SqliteMessage(db_.get(), rc), rc);
    return rc;
  });
}

// Returns 1 if the content was already recorded and only its time was renewed, 0 if a new record
// was inserted, and EVENT_DB_ERR_FAILED on an error. In the first case unique_path is not stored
// anywhere, so the existing record keeps its own name.
int FileEventDB::addFileToRecycleBin(const ustring& unique_path, const ustring& rel_path, uint64_t size,
                                     const ustring& file_hash, const ustring& mac_hash) {
  const uint64_t now = Now();
  cat::LockGuard lock(mutex);
  // Receives the number of rows the update touched. Zero means the checksum is unknown and the
  // insert has to follow, so at most one of the two statements changes the table.
  int changed = 0;
  int rc = SqliteExec(*statements_, "UPDATE recycle_bin_table SET time = ?1 where fileCheckSum = ?2;", {now, file_hash},
                      &changed);
  if (rc == SQLITE_OK && changed > 0) return 1;
  if (rc == SQLITE_OK)
    rc = SqliteExec(*statements_,
                    "INSERT INTO recycle_bin_table (path, relPath, fileSize, fileCheckSum, macHash, time) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6);",
                    {unique_path, rel_path, size, file_hash, mac_hash, now});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB addFileToRecycleBin fail: %s (%d).\n",
                   SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// The path is written only when a row is found; on a miss the caller's value stays as it was. If
// several records share the checksum, which of them is returned is not fixed.
int FileEventDB::getFilePathByHashFromRecycle(const ustring& file_hash, ustring& path) {
  cat::LockGuard lock(mutex);
  return QueryOneLocked(
      "SELECT path FROM recycle_bin_table WHERE fileCheckSum = ?1 LIMIT 1;", {file_hash},
      [&](sqlite3_stmt* s) { path = SqliteColumnText(s, 0); }, "getFilePathByHashFromRecycle");
}

// Lists the top-level records at or before the cut. The pattern '/%/%' matches a path with a
// second slash, so /a is listed and /a/b is not. Results are added to what the set already holds,
// and after a failure midway it may contain part of the list.
int FileEventDB::getRotateList(uint32_t time, std::set<RotateRecord>& records) {
  cat::LockGuard lock(mutex);
  // Declared after the lock, so it is destroyed first, while the mutex is still held.
  SqliteStatement statement;
  int rc = SqlitePrepare(*statements_,
                         "SELECT path, relPath FROM recycle_bin_table WHERE path NOT LIKE '/%/%' AND time <= ?1;",
                         {time}, &statement);
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "rotateRecycleBin failed : %s (%d).\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    records.insert(RotateRecord{SqliteColumnText(statement.get(), 0), SqliteColumnText(statement.get(), 1)});
  }
  // The loop ends on any result other than a row. Only SQLITE_DONE means the list is complete.
  if (rc != SQLITE_DONE) {
    Logger::LogMsg(Logger::L_ERR, kLog, "sqlite3_step: %s (%d)\n", SqliteMessage(db_.get(), rc), rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// Example with a cut of 100: /a has time 90 and /a/x has 150. Both go, since /a/x lies between /a/
// and /a0, '0' being the character right after '/'. By the same bounds /a.txt and /ab are not
// below /a and are judged by their own time. An old record inside a newer folder goes as well,
// because the first condition looks at no parent.
int FileEventDB::rmRotateRecords(uint32_t time) {
  cat::LockGuard lock(mutex);
  // A top-level folder that rotates is deleted from disk with its contents,
  // so its content rows go too, however recently they were refreshed: a
  // lookup by checksum must not return a file that is gone.
  const int rc =
      SqliteExec(*statements_,
                 "DELETE FROM recycle_bin_table WHERE time <= ?1 OR EXISTS (SELECT 1 FROM recycle_bin_table "
                 "AS top WHERE top.time <= ?1 AND top.path NOT LIKE '/%/%' "
                 "AND recycle_bin_table.path >= top.path || '/' AND recycle_bin_table.path < top.path || '0');",
                 {time});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB : rmRotateRecords fail: %s (%d).\n", SqliteMessage(db_.get(), rc),
                   rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// Deletes what the other overload would, except the kept paths and everything below them. Keeping
// /a also spares /a/x, but keeping /a/x does not spare the record of /a.
int FileEventDB::rmRotateRecords(uint32_t time, const std::set<ustring>& kept) {
  // The other overload takes the mutex itself, so the call is made before this one does.
  if (kept.empty()) return rmRotateRecords(time);
  cat::LockGuard lock(mutex);
  const int rc = RunChangeLocked([&] {
    // A temporary table belongs to the connection and outlives this call, so later calls find it
    // in place. It is emptied before use so that no path kept by an earlier call can spare a
    // record in this one.
    int step = SqliteExec(*statements_, "CREATE TEMP TABLE IF NOT EXISTS rotate_kept (path TEXT PRIMARY KEY);", {});
    if (step == SQLITE_OK) step = SqliteExec(*statements_, "DELETE FROM temp.rotate_kept;", {});
    for (const ustring& path : kept) {
      // After a failed insert the list would be incomplete and the rotation would delete records
      // meant to be kept, so the delete below runs only if every path got in.
      if (step != SQLITE_OK) break;
      step = SqliteExec(*statements_, "INSERT OR IGNORE INTO temp.rotate_kept (path) VALUES (?1);", {path});
    }
    if (step == SQLITE_OK)
      step = SqliteExec(*statements_,
                        "DELETE FROM recycle_bin_table WHERE (time <= ?1 OR EXISTS (SELECT 1 FROM recycle_bin_table "
                        "AS top WHERE top.time <= ?1 AND top.path NOT LIKE '/%/%' "
                        "AND recycle_bin_table.path >= top.path || '/' AND recycle_bin_table.path < top.path || '0')) "
                        "AND NOT EXISTS (SELECT 1 FROM temp.rotate_kept AS k WHERE recycle_bin_table.path = k.path "
                        "OR (recycle_bin_table.path >= k.path || '/' AND recycle_bin_table.path < k.path || '0'));",
                        {time});
    if (step == SQLITE_OK) step = SqliteExec(*statements_, "DELETE FROM temp.rotate_kept;", {});
    if (step != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB : rmRotateRecords fail: %s (%d).\n",
                     SqliteMessage(db_.get(), step), step);
    return step;
  });
  // Every failure is reduced to the one error code here; the detailed SQLite code appears only in
  // the log.
  return rc == 0 ? 0 : EVENT_DB_ERR_FAILED;
}

// An empty bin is reported as success with time 0, so callers must not take 0 for the age of a
// real record. Since the query yields a row even then, any result other than 1 is a failure.
int FileEventDB::getOldestRecyleTime(uint32_t& time) {
  cat::LockGuard lock(mutex);
  // MIN() always yields a row: NULL (0) for an empty table.
  return QueryOneLocked("SELECT MIN(time) FROM recycle_bin_table;", {},
                        [&](sqlite3_stmt* s) { time = static_cast<uint32_t>(sqlite3_column_int64(s, 0)); },
                        "rotateRecycleBin") == 1
             ? 0
             : EVENT_DB_ERR_FAILED;
}

// Clears the records only and touches no file on disk. An empty table counts as success.
int FileEventDB::resetRecycleBin() {
  cat::LockGuard lock(mutex);
  const int rc = SqliteExec(*statements_, "DELETE FROM recycle_bin_table;", {});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB resetRecycleBin fail: %s (%d).\n", SqliteMessage(db_.get(), rc),
                   rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// Removes the record with exactly this path. Records below it stay, unlike in the folder dump or
// the rotation, and a path that is not in the table also returns 0.
int FileEventDB::rmRecycleByPath(const ustring& path) {
  Logger::LogMsg(Logger::L_DEBUG, kLog, "rmRecycleByPath: DELETE FROM recycle_bin_table WHERE path = '%s'\n",
                 path.c_str_utf8());
  cat::LockGuard lock(mutex);
  const int rc = SqliteExec(*statements_, "DELETE FROM recycle_bin_table WHERE path = ?1;", {path});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "FileEventDB rmRecycleByPath fail: %s (%d).\n", SqliteMessage(db_.get(), rc),
                   rc);
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}

// ---- Three-way-merge queue -------------------------------------------

int FileEventDB::setThreeWayMergeEvent(const ustring& path) {
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "setThreeWayMergeEvent: SQL = %s\n", path.c_str_utf8());
    // Is 1 for a new folder and 0 when the path is already queued and the insert was ignored.
    // Queuing /a twice thus leaves one row with a count of 2, which then takes two removals to go
    // away.
    int inserted = 0;
    int rc = SqliteExec(*statements_, "INSERT OR IGNORE INTO scan_path_table (path, ref_cnt) VALUES (?1, 1);", {path},
                        &inserted);
    // A queued folder keeps its place; only its count grows.
    if (rc == SQLITE_OK && inserted == 0)
      rc = SqliteExec(*statements_, "UPDATE scan_path_table SET ref_cnt = ref_cnt + 1 WHERE path = ?1;", {path});
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "failed to add scan event: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return rc;
  });
}

// Returns the row with the lowest id without removing it, so repeated calls give the same folder
// until its count is used up by rmThreeWayMergeEvent or the queue is cleared. With an empty queue
// event.path is left unchanged.
int FileEventDB::getThreeWayMergeEvent(ScanEvent& event) {
  static const char kSql[] = "SELECT path FROM scan_path_table ORDER BY id ASC LIMIT 1;";
  cat::LockGuard lock(mutex);
  Logger::LogMsg(Logger::L_DEBUG, kLog, "getThreeWayMergeEvent: SQL = %s\n", kSql);
  return QueryOneLocked(
      kSql, {}, [&](sqlite3_stmt* s) { event.path = SqliteColumnText(s, 0); }, "get 3-way merge event");
}

// Takes one reference back: a count of 2 becomes 1 and the folder stays queued, a count of 1
// becomes 0 and the second statement deletes the row. A path that is not queued matches nothing
// and is no error.
int FileEventDB::rmThreeWayMergeEvent(const ustring& path) {
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    Logger::LogMsg(Logger::L_DEBUG, kLog, "rmThreeWayMergeEvent: SQL = %s\n", path.c_str_utf8());
    int rc = SqliteExec(*statements_, "UPDATE scan_path_table SET ref_cnt = ref_cnt - 1 WHERE path = ?1;", {path});
    // No count stays at zero or below: a folder finished more often than it
    // was queued leaves the queue as well.
    if (rc == SQLITE_OK) rc = SqliteExec(*statements_, "DELETE FROM scan_path_table WHERE ref_cnt <= 0;", {});
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "failed to remove scan event: [%d] %s\n", rc, SqliteMessage(db_.get(), rc));
    return rc;
  });
}

// Gives all queued folders the same count, whatever they had. With 1, a single removal finishes
// each folder; with 0 or less, the second statement empties the queue.
int FileEventDB::resetThreeWayMergeEventRefCnt(int count) {
  cat::LockGuard lock(mutex);
  return RunChangeLocked([&] {
    Logger::LogMsg(Logger::L_DEBUG, kLog,
                   "resetThreeWayMergeEventRefCnt: SQL = UPDATE scan_path_table SET ref_cnt = %d;\n", count);
    int rc = SqliteExec(*statements_, "UPDATE scan_path_table SET ref_cnt = ?1;", {count});
    if (rc == SQLITE_OK) rc = SqliteExec(*statements_, "DELETE FROM scan_path_table WHERE ref_cnt <= 0;", {});
    if (rc != SQLITE_OK)
      Logger::LogMsg(Logger::L_ERR, kLog, "failed to reset three-way merge event ref_cnt: [%d] %s\n", rc,
                     SqliteMessage(db_.get(), rc));
    return rc;
  });
}

// Adds up the references, not the folders: /a queued twice and /b once give 3.
int FileEventDB::countThreeWayMergeEvent(int& count) {
  static const char kSql[] = "SELECT SUM(ref_cnt) FROM scan_path_table;";
  cat::LockGuard lock(mutex);
  Logger::LogMsg(Logger::L_DEBUG, kLog, "countThreeWayMergeEvent: SQL = %s\n", kSql);
  // SUM() always yields a row: NULL (0) for an empty queue.
  return QueryOneLocked(kSql, {}, [&](sqlite3_stmt* s) { count = sqlite3_column_int(s, 0); },
                        "count 3-way merge events") == 1
             ? 0
             : EVENT_DB_ERR_FAILED;
}

// Drops every queued folder regardless of its count. One statement does it, so it runs without
// RunChangeLocked.
int FileEventDB::clearThreeWayMergeEvent() {
  cat::LockGuard lock(mutex);
  Logger::LogMsg(Logger::L_DEBUG, kLog, "clearThreeWayMergeEvent: SQL = %s\n", "DELETE FROM scan_path_table;");
  const int rc = SqliteExec(*statements_, "DELETE FROM scan_path_table;", {});
  if (rc != SQLITE_OK) {
    Logger::LogMsg(Logger::L_ERR, kLog, "failed to clear three-way merge scan table: [%d] %s\n", rc,
                   SqliteMessage(db_.get(), rc));
    return EVENT_DB_ERR_FAILED;
  }
  return 0;
}
