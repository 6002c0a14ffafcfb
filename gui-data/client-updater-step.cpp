/*
 * Brings the databases of one data folder from one release to the next by changing copies and
 * renaming them into place. CheckReleaseVersion decides whether a step applies, and RunReleaseStep
 * then carries the system database through copy, change and rename. ExecOnWorkCopy runs the SQL on
 * a copy, while UpdateAllSessionEventDB, which a step can call from its own work, gives each event
 * database the same treatment. Failures are logged where they occur and passed up as false.
 */
#include "gui-data/client-updater-step.h"

#include <sqlite3.h>

#include <string>

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-util.h"
#include "lib/file/file-op.h"
#include "lib/log.h"

namespace client_updater {
namespace {

constexpr const char* kLog = "client_updater_core";

// A macro and not a function, so that __LINE__ is the line of the failing call.
#define STEP_LOG(level, source, ...) \
  ::Logger::LogAt((level), kLog, (source), __LINE__, __VA_ARGS__)

// The per-database frame of the walk: a whole work copy (the engine's log
// checkpointed into the database first), the change, the rename once no
// log is beside either, and the copy with its journal and log removed
// whatever happened.
bool UpdateSessionEventDB(const ustring& event_db, std::string_view source,
                          const std::function<bool(const ustring&)>& change) {
  const ustring work = event_db + ".bak";
  if (CopyDatabaseWhole(event_db, work) != 0) {
    STEP_LOG(Logger::L_ERR, source, "Fail to copy '%s' -> '%s'\n", event_db.c_str_utf8(), work.c_str_utf8());
    (void)RemoveWorkCopy(work);
    return false;
  }
  bool ok = change(work);
  // `change` must have closed its connection by now: with a journal or log beside the copy,
  // ReplaceWithWorkCopy settles it under an exclusive lock, which an open transaction would block.
  if (ok && ReplaceWithWorkCopy(work, event_db) != 0) {
    STEP_LOG(Logger::L_ERR, source, "Fail to rename event from '%s' -> '%s'\n", work.c_str_utf8(),
             event_db.c_str_utf8());
    ok = false;
  }
  (void)RemoveWorkCopy(work);
  return ok;
}

}  // namespace

ReleaseStepPaths::ReleaseStepPaths(const ustring& data_folder)
    : data(data_folder),
      system_db(data_folder + "/db/sys.sqlite"),
      work_copy(data_folder + "/db/sys.sqlite.bak"),
      filter_db(data_folder + "/db/filter.sqlite"),
      session(data_folder + "/session") {}

int CheckReleaseVersion(const ustring& system_db, int release) {
  const int stored = GetSystemDBVersion(system_db);
  // For release 17, a stored 17 runs the step, 18 skips it, and 16 stops the sequence, as does the
  // -1 of a missing version row.
  if (stored == release) return ClientSingleUpdater::kRunStep;
  if (stored < release) return ClientSingleUpdater::kStopSequence;
  return ClientSingleUpdater::kSkipStep;
}

bool RunReleaseStep(const ReleaseStepPaths& paths, std::string_view source, const char* start_line,
                    const char* finish_line, const std::function<bool()>& own_work,
                    const char* release_statement) {
  if (start_line != nullptr) STEP_LOG(Logger::L_INFO, source, "%s\n", start_line);
  if (CopyDatabaseWhole(paths.system_db, paths.work_copy) != 0) {
    STEP_LOG(Logger::L_ERR, source, "backup from %s to %s failed.\n", paths.system_db.c_str_utf8(),
             paths.work_copy.c_str_utf8());
    return false;
  }
  // A false here leaves the work copy on disk for the next run to overwrite. Files changed in
  // place are not rolled back, so `own_work` must tolerate being repeated on them.
  if (own_work && !own_work()) return false;
  if (!ExecOnWorkCopy(paths.work_copy, release_statement, source)) return false;
  if (ReplaceWithWorkCopy(paths.work_copy, paths.system_db) != 0) {
    STEP_LOG(Logger::L_ERR, source, "rename from %s to %s failed.\n", paths.work_copy.c_str_utf8(),
             paths.system_db.c_str_utf8());
    return false;
  }
  if (finish_line != nullptr) STEP_LOG(Logger::L_INFO, source, "%s\n", finish_line);
  return true;
}

bool ExecOnWorkCopy(const ustring& path, const char* script, std::string_view source) {
  Database db;
  std::string error;
  if (OpenExistingDatabase(path, &db, &error) != SQLITE_OK) {
    STEP_LOG(Logger::L_ERR, source, "sqlite open Failed (%s)\n", error.c_str());
    return false;
  }
  // Execution stops at the first failing statement; earlier ones outside a transaction stay in the
  // copy.
  if (sqlite3_exec(db.get(), script, nullptr, nullptr, nullptr) != SQLITE_OK) {
    STEP_LOG(Logger::L_ERR, source, "sqlite exec Failed (%s)\n", sqlite3_errmsg(db.get()));
    return false;
  }
  return true;
}

bool UpdateAllSessionEventDB(const ustring& data, std::string_view source,
                             const std::function<bool(const ustring& event_work_copy)>& change) {
  const ustring session = data + "/session";
  if (!IsFileExist(session, true)) return true;
  DIR_HANDLE handle;
  (void)FSOpenDir(session, 0, &handle);
  DIR_ENTRY entry;
  bool ok = true;
  // Databases renamed before a failure keep their change. If the second of three fails, a repeated
  // step hands the first to `change` again, so `change` must accept a database it has already
  // changed.
  while (ok && FSReadDir(&handle, &entry) == 1) {
    if (entry.name == "." || entry.name == "..") continue;
    const ustring event_db = session + "/" + entry.name + "/db/event-db.sqlite";
    if (!IsFileExist(event_db, true)) continue;
    if (!UpdateSessionEventDB(event_db, source, change)) {
      STEP_LOG(Logger::L_ERR, source, "Fail to update session db '%s'\n", event_db.c_str_utf8());
      ok = false;
    }
  }
  FSCloseDir(&handle);
  return ok;
}

}  // namespace client_updater
