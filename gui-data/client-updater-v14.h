// The release step from 14 to 15: the task table rebuilt in the release-15
// layout (only tasks whose attribute has the bit 2 and whose connection
// exists stay; is_read_only from the bit 16), connections left without a
// task dropped, the server view table created, and in every task folder
// the "db" folder (its event database) and the "sign" folder removed and
// "." added to the black prefixes of "conf/blacklist.filter"; the filter
// database "filter.sqlite" removed. The engine makes the removed databases
// anew when it next adds the tasks.
//
// The task folders and the filter database change in place while the step
// runs and stay changed when a later part fails; a rerun over the unchanged
// release-14 "sys.sqlite" changes nothing more (the folders are gone, "."
// is already a prefix, the filter database is gone).
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v14"; the step logs no start or finish line.
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV14 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV14(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

  // The black filter of a task, given its "conf" folder: "." added to the
  // black prefixes of [Common] and the rules written back whole (also when
  // "." was there). 0, also when the task has no black filter; -1 (logged)
  // when the file does not load or cannot be written.
  [[nodiscard]] static int updateSessionBlackFilter(const ustring& conf_path);

 private:
  // Every entry of the session folder that is a folder (a link or a file is
  // skipped: through a link "db" and "sign" would name folders outside the
  // data folder) loses its "db" and "sign" and gets its black filter
  // updated. True when all succeeded or there is no session folder; the
  // first failure ends the walk (logged).
  bool removeAllDaemonSessionEnv();
  // Removes "filter.sqlite" when it exists; false when it cannot be.
  bool removeFilterDB();

  const client_updater::ReleaseStepPaths paths_;
};
