// The frame every release step builds on (a ClientSingleUpdater for
// release N, client-updater-sequence.h): its paths, its version check and
// the protocol of its Update, so that a step supplies only its own work.
//
// The protocol (RunReleaseStep): the start line; a whole copy of
// "sys.sqlite" to the work copy "sys.sqlite.bak" (replacing one a failed
// run left); the step's own work, which changes the system database only in
// the work copy (other files in place); release N+1 recorded in the work
// copy; the work copy renamed over "sys.sqlite"; the finish line. The first
// failure ends it with false. So "sys.sqlite" changes only by that rename:
// its tables and its release change together, and after a failure it still
// holds N and the next start repeats the step from its beginning.
//
// A step is added like this (the data folder is "<root>/data"):
//
//   class ClientUpdaterV17 : public ClientSingleUpdater {
//    public:
//     explicit ClientUpdaterV17(const ustring& data) : paths_(data) {}
//     int CheckVersion() override { return client_updater::CheckReleaseVersion(paths_.system_db, 17); }
//     bool Update() override {
//       return client_updater::RunReleaseStep(paths_, kSource, "===== start Updater V17 =====",
//           "===== finish Updater V17 =====", [this] { return updateSystemDB(); },
//           "insert or replace into system_table values ('release_version', '18');");
//     }
//    private:
//     bool updateSystemDB() { return client_updater::ExecOnWorkCopy(paths_.work_copy, kScript, kSource); }
//     const client_updater::ReleaseStepPaths paths_;
//   };
//
// and listed in AddReleaseSteps (client-updater-releases.cpp); the steps of
// releases 14 to 21 are client-updater-v14 to -v21.
//
// Upgrade thread only; no locks. Lines go to "client_updater_core" under
// the step's own source name (`source`, e.g. "client-updater-v17").
#pragma once

#include <functional>
#include <string_view>

#include "lib/ustring/ustring.h"

namespace client_updater {

// The paths of a step, plain concatenations of the data folder.
struct ReleaseStepPaths {
  explicit ReleaseStepPaths(const ustring& data_folder);
  ustring data;        // the data folder as given
  ustring system_db;   // data + "/db/sys.sqlite"
  ustring work_copy;   // data + "/db/sys.sqlite.bak"
  ustring filter_db;   // data + "/db/filter.sqlite"
  ustring session;     // data + "/session"
};

// CheckVersion of the step for `release`: kRunStep when the release stored
// in `system_db` equals it, kSkipStep when it is above, kStopSequence when
// it is below or cannot be read (-1).
[[nodiscard]] int CheckReleaseVersion(const ustring& system_db, int release);

// The step protocol above. `start_line` and `finish_line` are logged at
// INFO when not null; `own_work` runs between the copy and the release
// statement (null: nothing of its own); `release_statement` records N+1
// in the work copy (ExecOnWorkCopy).
[[nodiscard]] bool RunReleaseStep(const ReleaseStepPaths& paths, std::string_view source, const char* start_line,
                                  const char* finish_line, const std::function<bool()>& own_work,
                                  const char* release_statement);

// Opens the existing database `path` (the work copy), runs the whole
// `script` in one sqlite3_exec and closes it. False after logging "sqlite
// open Failed (%s)" or "sqlite exec Failed (%s)". A script that begins a
// transaction and fails part-way leaves none of its changes: closing the
// connection discards the unfinished transaction.
[[nodiscard]] bool ExecOnWorkCopy(const ustring& path, const char* script, std::string_view source);

// The walk over the tasks' event databases: for every entry of
// data + "/session" (whatever its type) whose "<entry>/db/event-db.sqlite"
// exists, `change` gets a whole work copy ("<event db>.bak") to change;
// on true the copy is renamed over the event database, and the copy is
// removed in every case, so each event database changes all at once or
// not at all. The engine keeps these databases in WAL mode: the log of a
// killed engine is checkpointed into the database before the copy, no log
// of a killed run's copy is played into the new one, and the copy replaces
// the database only once neither has a log beside it; no "-wal", "-shm"
// or ".bak" stays beside an event database, whatever the outcome. A missing session folder, or a listing that ends or fails,
// is true; the first database that fails ends the walk with false ("Fail
// to update session db '%s'"), later entries not visited.
[[nodiscard]] bool UpdateAllSessionEventDB(const ustring& data, std::string_view source,
                                           const std::function<bool(const ustring& event_work_copy)>& change);

}  // namespace client_updater
