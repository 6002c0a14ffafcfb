// The release step from 19 to 20, on the system database alone:
// session_table gains is_encryption (INTEGER DEFAULT 0), is_mounted (INTEGER
// DEFAULT 1) and attribute_check_strength (INTEGER DEFAULT 0).
//
// The database changes only by the frame's final rename, so a failed step
// leaves it as it was (a work copy beside it) and the next start repeats
// the step from the same release-19 file.
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v19".
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV19 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV19(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

 private:
  const client_updater::ReleaseStepPaths paths_;
};
