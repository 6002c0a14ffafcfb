// ClientUpdaterCore: brings the data that earlier releases of larkspan-ui
// left on the computer to the current layout and to the current release of
// the system database (22), once per start, before any database of the
// program is opened and before the engine starts.
//
// Update chains three pieces: the legacy driver (ClientUpdater,
// client-updater-v2-v13.h) when the current layout has no system database
// yet; the removal of what the older single-folder layout kept directly
// in the base (bin, conf, db, ..., iconoverlay_v1 to _v7); and, when the
// system database exists, the step sequence (client-updater-sequence.h)
// with the steps of AddReleaseSteps, then the removal of the task folders
// under data/session whose task is gone. A failure of the legacy driver or
// of the sequence ends it with -1 and nothing more runs; each of them
// changes databases only through work copies, so the stored release stays
// where the last successful stage or step put it and the next start
// resumes there.
//
// The start-up makes one object, calls Update once on a worker thread and
// destroys it; the main thread goes on answering the window system. Update
// never asks the user anything: on -1 the start-up offers to set the data
// aside or quit. Log lines go to "client_updater_core".
#pragma once

#include "gui-data/client-updater-util.h"
#include "lib/ustring/ustring.h"

class ClientUpdaterCore {
 public:
  // The base of this user: platform::LocalAppDataDir() + "/LarkspanBackup".
  ClientUpdaterCore();
  // The base and the older folders as given (the program passes its own
  // base, which is that folder once installed).
  explicit ClientUpdaterCore(const UpgradeFolders& folders);
  ~ClientUpdaterCore();
  ClientUpdaterCore(const ClientUpdaterCore&) = delete;
  ClientUpdaterCore& operator=(const ClientUpdaterCore&) = delete;

  // Runs the whole upgrade: 0 when done or when there is nothing to
  // upgrade, -1 on failure (also when the base cannot be determined).
  [[nodiscard]] int Update();

  const ustring& rootPath() const { return root_path_; }
  const ustring& dataPath() const { return data_path_; }

 private:
  // Removes the older layout's items under the base; failures are logged.
  // Always 0.
  int RemoveOldLayout();
  // Removes the entries of data/session that belong to no stored task.
  // 0 or -1 (logged); the system database is closed again either way.
  int RemoveTrashedSessionEnv();

  const UpgradeFolders folders_;
  const ustring root_path_;   // folders_.root, no trailing "/"
  const ustring data_path_;   // root + "/data"
  const ustring separator_;   // "/"
};
