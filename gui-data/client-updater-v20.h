// The release step from 20 to 21: every task's event database gains the
// queue of paths awaiting a three-way merge (scan_path_table), seeded with
// the root ("/", 1) when the task has never synchronised (sync id 0) or a
// three-way merge of the whole task was still due (do_three_way_merge
// above 0), and loses the old merge key. Each event database changes whole
// through a work copy of its own (the walk of client-updater-step.h); the
// system database gets nothing but the release.
//
// The root is queued with INSERT OR IGNORE: a rerun over a database this
// step already upgraded (a later database failed the first run) finds the
// row there and keeps it, where a plain insert would fail on the unique
// path and stop every later start at that database.
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v20".
#pragma once

#include <cstdint>

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV20 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV20(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

  // The sync id of the event database `path` (config_table's sync_id, as a
  // 64-bit integer). False (logged) when it cannot be opened or read, also
  // when the row is missing; `*sync_id` is then left as it was.
  [[nodiscard]] static bool readSyncId(const ustring& path, uint64_t* sync_id);
  // config_table's `key` of the database `path` as an integer, a null value
  // read as 0. True and `*value` set when the row exists; true and `*value`
  // unchanged when it does not; false (logged) when the query fails.
  [[nodiscard]] static bool readConfigInt(const ustring& path, const char* key, int* value);

 private:
  // The queue, the root and the merge key on one event work copy.
  static bool updateSessionEventDB(const ustring& event_work_copy);

  const client_updater::ReleaseStepPaths paths_;
};
