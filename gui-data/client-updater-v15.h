// The release step from 15 to 16: the history database "history.sqlite"
// removed (the history layer makes it anew, empty), node_id added to the
// task table and to the server view table (set to each row's view_id),
// and in every task's event database the recycle-bin table replaced by an
// empty one of the current layout, each database changed whole through a
// work copy of its own (the walk of client-updater-step.h).
//
// The history database and the event databases change in place and stay
// changed when a later part fails; a rerun finds the history database gone
// and upgrades an upgraded event database to the same result.
//
// Upgrade thread only. Lines go to "client_updater_core" under
// "client-updater-v15".
#pragma once

#include "gui-data/client-updater-sequence.h"
#include "gui-data/client-updater-step.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterV15 : public ClientSingleUpdater {
 public:
  explicit ClientUpdaterV15(const ustring& data);
  [[nodiscard]] bool Update() override;
  [[nodiscard]] int CheckVersion() override;

 private:
  // Removes "history.sqlite" when it exists; false (logged) when it cannot.
  bool removeHistoryDB();
  // The recycle-bin script on one event work copy; false (logged) when it
  // cannot be opened or the script fails (no recycle-bin table, say).
  static bool updateSessionEventDB(const ustring& event_work_copy);

  const client_updater::ReleaseStepPaths paths_;
};
