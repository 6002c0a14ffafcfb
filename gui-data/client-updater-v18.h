// The release step from 18 to 19, on the system database alone: nothing but
// the release.
//
// The database changes only by the frame's final rename, so a failed step
// leaves it as it was (a work copy beside it) and the next start repeats
// the step from the same release-18 file.
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v18".
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV18 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV18(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

 private:
  const client_updater::ReleaseStepPaths paths_;
};
