// The release step from 16 to 17, on the system database alone:
// connection_table gains ssl_signature (TEXT DEFAULT ''), the server
// certificate's pinned signature.
//
// The database changes only by the frame's final rename, so a failed step
// leaves it as it was (a work copy beside it) and the next start repeats
// the step from the same release-16 file.
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v16".
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV16 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV16(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

 private:
  const client_updater::ReleaseStepPaths paths_;
};
