// The release step from 17 to 18, on the system database alone:
// session_table rebuilt in the release-18 layout: remote_path "/" for every
// task, sync_direction 2 for a read-only task (0 otherwise),
// ignore_local_remove, conflict_policy and rename_conflict at their
// defaults; the indexes go with the old table (the system database layer
// makes them again when it opens the file).
//
// The database changes only by the frame's final rename, so a failed step
// leaves it as it was (a work copy beside it) and the next start repeats
// the step from the same release-17 file.
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v17".
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV17 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV17(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

 private:
  const client_updater::ReleaseStepPaths paths_;
};
