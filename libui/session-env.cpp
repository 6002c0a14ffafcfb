/*
 * Prepares and removes a task's files and filter rows, and tests its event database for damage.
 * Preparing and removing both start from the paths built by SessionEnvPathsFor, so they agree on
 * where a task lives. Preparation acts on the integrity result: only a broken verdict discards the
 * db folder, while a busy one leaves it in place. Preparation logs failures and carries on;
 * removal reports failure only through the task folder's deletion.
 */
#include "libui/session-env.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <memory>

#include "gui-data/filter-db-util.h"
#include "gui-data/sqlite-support.h"
#include "gui-data/system-db.h"
#include "libui/ShAPI-win.h"
#include "libui/ui-pause-cache.h"
#include "lib/file/file-op.h"
#include "lib/log.h"
#include "lib/platform/owner-only.h"

namespace {

constexpr const char* kLog = "daemon_mgr_debug";

// Goes through UTF-8, so non-ASCII characters in a path survive the conversion.
ustring U(const QString& text) { return ustring(text.toUtf8().toStdString()); }

struct ConnectionCloser {
  // sqlite3_close_v2 accepts null and, if a statement is still open, defers the close until that
  // statement is finalized.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// The answer of integrity_check on the open `db`: kDbSound, kDbBusy or
// kDbBroken, logged.
int RunIntegrityCheck(sqlite3* db, const ustring& path) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &raw, nullptr);
  gui_data::Statement stmt(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Larkspan: sqlite3_prepare_v2: %s (%d)\n", sqlite3_errmsg(db), rc);
    // The low byte is the primary result code, so extended variants count as busy too:
    // SQLITE_BUSY_RECOVERY is 261, and 261 & 0xFF is 5, SQLITE_BUSY.
    return (rc & 0xFF) == SQLITE_BUSY ? kDbBusy : kDbBroken;
  }
  // One step is enough: the first row is either the sole "ok" or already the first problem.
  rc = sqlite3_step(stmt.get());
  if (rc == SQLITE_DONE) {
    LK_LOG(Logger::L_ERR, kLog, "integrity_check gave no answer in db [%s].\n", path.c_str_utf8());
    return kDbBroken;
  }
  if (rc != SQLITE_ROW) {
    LK_LOG(Logger::L_ERR, kLog, "sqlite3_step: [%d] %s\n", rc, sqlite3_errmsg(db));
    return (rc & 0xFF) == SQLITE_BUSY ? kDbBusy : kDbBroken;
  }
  const unsigned char* text = sqlite3_column_text(stmt.get(), 0);
  if (text == nullptr) {
    LK_LOG(Logger::L_ERR, kLog, "stmt get NULL ptr\n");
    return kDbBroken;
  }
  // Copied because SQLite owns the text. The byte count is asked for after sqlite3_column_text, so
  // it is the length of the UTF-8 form.
  const std::string answer(reinterpret_cast<const char*>(text),
                           static_cast<size_t>(sqlite3_column_bytes(stmt.get(), 0)));
  // A sound database answers one row, exactly "ok"; a damaged one lists its
  // problems, one a row.
  if (answer != "ok") {
    LK_LOG(Logger::L_ERR, kLog, "Found prombles on integrity_check in db [%s].\n", path.c_str_utf8());
    return kDbBroken;
  }
  return kDbSound;
}

}  // namespace

SessionEnvPaths SessionEnvPathsFor(const AppFolders& folders, uint64_t session_id) {
  SessionEnvPaths paths;
  // Id 11 gives data + "/session/11".
  paths.task_folder = folders.data + "/session/" + QString::number(session_id, 10);
  paths.db_folder = paths.task_folder + "/db";
  paths.event_db = paths.db_folder + "/event-db.sqlite";
  paths.filter_folder = TaskFilterFolder(folders, session_id);
  paths.filter_db = folders.data + "/db/filter.sqlite";
  return paths;
}

// The cheap file checks come first, then the open, then the full scan, whose verdict is returned
// unchanged.
int DBIntegrityCheck(const ustring& path) {
  FILE_INFO info;
  if (FSStat(path, &info) != 0 || !info.isExist) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to FSStat [%s] \n", path.c_str_utf8());
    return kDbBroken;
  }
  // SQLite takes a zero-length file for a valid empty database, so integrity_check would answer
  // "ok"; the size has to be tested here.
  if (info.size == 0) {
    LK_LOG(Logger::L_ERR, kLog, "DB size = 0.\n");
    return kDbBroken;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str_utf8(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  // Owned before rc is looked at, because a failed open usually still hands back a handle that
  // must be closed.
  Connection db(raw);
  if (rc != SQLITE_OK) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to open system database : %s (%d)\n",
           raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc), rc);
    return (rc & 0xFF) == SQLITE_BUSY ? kDbBusy : kDbBroken;
  }
  // Set before the check runs; without a timeout a lock would give SQLITE_BUSY at once instead of
  // after up to 2000 ms.
  sqlite3_busy_timeout(db.get(), kIntegrityBusyWaitMs);
  const int result = RunIntegrityCheck(db.get(), path);
  if (result == kDbBusy) {
    LK_LOG(Logger::L_WARNING, kLog, "db [%s] stayed locked by another connection; kept untested.\n",
           path.c_str_utf8());
  }
  return result;
}

void prepareSessionEnv(const AppFolders& folders, SessionInfo& session, bool shell_hook) {
  const SessionEnvPaths paths = SessionEnvPathsFor(folders, session.id);
  const unsigned long long id = static_cast<unsigned long long>(session.id);

  // This must precede the folder loop below, which creates db_folder: an existing folder with no
  // event database counts as broken, whereas a new task with no folder skips the test.
  if (QDir(paths.db_folder).exists() && DBIntegrityCheck(U(paths.event_db)) == kDbBroken) {
    LK_LOG(Logger::L_ERR, kLog, "prepareSessionEnv: DBIntegrityCheck found event-db broken, remove event-db\n");
    // The folder goes whole: the engine's run marker and signatures belong
    // to the database they were made beside.
    (void)FSRemove(U(paths.db_folder), false);
    if (CleanUpFilterDBBySession(U(paths.filter_db), session.id) != 0) {
      LK_LOG(Logger::L_ERR, kLog, "Failed to clean filter db for session %llu\n", id);
    }
  }

  // Rewrites the field in place, so the hook below is given the native form.
  toNativePath(session.sync_folder);
  if (shell_hook) shellFolderHook(QString::fromUtf8(session.sync_folder.c_str_utf8()));

  // The task's folders name the user's files and hold their hashes.
  for (const QString& folder : {paths.filter_folder, paths.db_folder, folders.data + "/db"}) {
    platform::OwnershipProblem problem;
    const int rc = platform::MakeOwnerOnlyFolder(folder.toStdString(), &problem);
    if (rc != 0) {
      LK_LOG(Logger::L_ERR, kLog, "prepareSessionEnv: cannot make folder '%s' for session %llu (%d): %s\n",
             folder.toUtf8().constData(), id, rc, platform::OwnershipProblemText(problem).c_str());
    }
  }
  for (const char* list : kTaskFilterFiles) {
    const QString target = paths.filter_folder + "/" + list;
    // exists() follows links: a dangling link in the task's folder is also
    // left alone, as a file of the task's own.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) continue;
    const QString shipped = folders.app + "/conf/" + list;
    // QFile::copy never overwrites and returns false if the target exists.
    if (!QFile::copy(shipped, target)) {
      LK_LOG(Logger::L_ERR, kLog, "prepareSessionEnv: cannot copy '%s' for session %llu\n",
             shipped.toUtf8().constData(), id);
    }
  }
  // Comes after the cleanup of a broken task's filter rows, so that cleanup cannot touch what is
  // inserted here.
  if (InsertWhiteListDBDefaultValue(U(paths.filter_db), session.id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to InsertWhiteListDBDefaultValue for session '%llu'\n", id);
  }
}

int removeSessionEnv(const AppFolders& folders, uint64_t session_id) {
  const SessionEnvPaths paths = SessionEnvPathsFor(folders, session_id);
  const unsigned long long id = static_cast<unsigned long long>(session_id);
  (void)SystemDB::deleteSession(session_id);
  LK_LOG(Logger::L_INFO, kLog, "session path to remove:[%s]\n", paths.task_folder.toUtf8().constData());
  // A failure here is only logged and does not change the return value.
  if (CleanUpFilterDBBySession(U(paths.filter_db), session_id) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to clean filter db for session %llu\n", id);
  }
  // On failure the function returns before the pause state is dropped, though the session row and
  // filter rows have already been through their deletion steps. A repeated call runs those steps
  // again.
  if (FSRemove(U(paths.task_folder), false) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Failed to delete share repositry of session:[%llu]\n", id);
    return -1;
  }
  UIPauseCache::getInstance().removeSession(session_id);
  return 0;
}
