// WizardManager: answers the setup wizard's server folder-list requests on
// a thread of its own, one at a time in the order received. The wizard
// builds it, start()s it, calls getServerFolderList through a queued
// connection (or QMetaObject::invokeMethod) and hears the answer as
// sigReturnSvrFolderList; it stop()s and deletes it when it goes. Log
// lines go to "wizard_debug".
#pragma once

#include <QObject>
#include <QThread>

#include <cstdint>
#include <list>
#include <memory>

#include "gui-data/connection-entry.h"
#include "lib/ustring/ustring.h"
#include "libui/meta-types.h"

class WizardManager : public QObject {
  Q_OBJECT

 public:
  // Makes its thread (not started) and moves itself into it.
  WizardManager();
  // Stops the thread first when it still runs.
  ~WizardManager() override;
  WizardManager(const WizardManager&) = delete;
  WizardManager& operator=(const WizardManager&) = delete;

  // Starts the thread (inherited priority).
  void start();
  // Ends the thread's event loop and waits for it without a time limit.
  void stop();

 public Q_SLOTS:
  // Lists the sub-folders of `path` in view `view_id` on the server
  // (ProBHGetSubFolderListBySession) and answers with sigReturnSvrFolderList
  // (`sess_id`, `path`, the names; no names when the listing failed).
  void getServerFolderList(ConnectionEntry conn_entry, uint64_t sess_id, uint64_t view_id, ustring path);

 Q_SIGNALS:
  void sigReturnSvrFolderList(uint64_t sess_id, ustring path, std::list<ustring> names);

 private:
  std::unique_ptr<QThread> thread_;
};
