// A backup task's environment on disk: the folder the engine keeps for the
// task under the data folder (its event database and the engine's run
// marker in "db", its own copies of the filter files in "conf"), and the
// task's rows in the shared filter database. Before the engine manager
// hands a task to the engine it prepares the environment; when a task is
// removed for good it removes it.
//
//   data + "/session/" + id              the task folder (the engine's config_path)
//   task folder + "/db"                  event-db.sqlite, engine-run, sign/ (the engine's)
//   task folder + "/conf"                blacklist.filter, whitelist.filter,
//                                        force-hash-check-list.filter
//   app + "/conf/<list>"                 the shipped defaults of those lists
//   data + "/db/filter.sqlite"           the filter database of every task
//
// Ids are written in decimal. Folders made here are the owner's alone
// (0700). Log lines go to "daemon_mgr_debug".
//
// Threads: the engine manager's thread calls these; they hold no state of
// their own, and the system database, the filter database and the pause
// cache take their own locks.
#pragma once

#include <QString>

#include <cstdint>

#include "gui-data/session-info.h"
#include "libui/app-folders.h"
#include "lib/ustring/ustring.h"

// The paths of one task's environment.
struct SessionEnvPaths {
  QString task_folder;     // data + "/session/" + id
  QString db_folder;       // task folder + "/db"
  QString event_db;        // db folder + "/event-db.sqlite"
  QString filter_folder;   // task folder + "/conf"
  QString filter_db;       // data + "/db/filter.sqlite"
};
SessionEnvPaths SessionEnvPathsFor(const AppFolders& folders, uint64_t session_id);

// The filter lists every task gets a copy of, by file name.
inline constexpr const char* kTaskFilterFiles[] = {"blacklist.filter", "whitelist.filter",
                                                   "force-hash-check-list.filter"};

// Results of DBIntegrityCheck.
enum DbIntegrity : int {
  kDbSound = 0,    // integrity_check answered exactly "ok"
  kDbBusy = 1,     // another connection held the file locked for longer
                   // than kIntegrityBusyWaitMs: not tested, not damage
  kDbBroken = -1,  // missing, empty, not a database, or any other answer
};

// How long DBIntegrityCheck waits for another connection's lock. Short: the
// engine manager's thread waits with it, and the engine keeps the task's
// database open only while it runs the task, which a task about to be
// added is not.
inline constexpr int kIntegrityBusyWaitMs = 2000;

// Runs SQLite's integrity_check on the database file `path` (opened for
// reading and writing, never created). One of DbIntegrity; every failure is
// logged at ERROR.
[[nodiscard]] int DBIntegrityCheck(const ustring& path);

// Prepares task `session`'s environment. When the task's db folder exists
// and its event database is broken (kDbBroken), the folder goes with all
// it holds and the task's filter rows are deleted; the engine makes both
// again when it adds the task. Then `session.sync_folder` becomes its
// native form (toNativePath), which the caller sends the engine; with
// `shell_hook` the shell hook is told of it; the task, filter and db
// folders are made, each shipped filter list missing from the task's conf
// folder is copied there (a list already there, possibly edited, stays),
// and the task gets its default white-list row. No step's failure stops
// the next: each is logged, and the engine reports what it then cannot do.
void prepareSessionEnv(const AppFolders& folders, SessionInfo& session, bool shell_hook);

// Removes task `session_id` for good: its row of the system database, its
// filter rows, its task folder, and last its pause state. -1 (logged) when
// the task folder could not be removed; its pause state then stays. 0
// otherwise, also when there was nothing to remove.
[[nodiscard]] int removeSessionEnv(const AppFolders& folders, uint64_t session_id);
