// The release step from 21 to 22, on the system database alone:
// session_table gains sync_temp_file (INTEGER DEFAULT 0): the current layout
// of 22 columns.
//
// The database changes only by the frame's final rename, so a failed step
// leaves it as it was (a work copy beside it) and the next start repeats
// the step from the same release-21 file.
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v21".
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV21 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV21(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

 private:
  const client_updater::ReleaseStepPaths paths_;
};
