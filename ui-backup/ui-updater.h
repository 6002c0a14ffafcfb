// UIUpdater: turns the engine link's file notifications into the recent
// activity the control center shows, one pass per hub sigUpdateSystemStatus,
// on a thread of its own. The controller creates it, starts it with its
// services, stops it at shutdown and unlink, and asks it to forget waiting
// entries when the engine rescans.
//
// Threads: the constructor, start, stop, clearAll and the destructor run
// on the controller's (main) thread; updateAllStatus and slotRemoveFromQueue
// on the updater's thread (queued). clearWaitingActivities may run on any
// thread. This form keeps the operations and signals; the passes emit an
// empty activity list.
#pragma once

#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVector>

#include "gui-data/session-info.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "ui-backup/file-event-item.h"

class ClientManager;

class UIUpdater : public QObject {
  Q_OBJECT

 public:
  // `manager` may be null. Moves itself to its thread, not started.
  explicit UIUpdater(ClientManager* manager);
  // stop().
  ~UIUpdater() override;

  // Starts the thread and connects the hub's status and queue signals to
  // this object. Always 0. Again after stop: starts anew.
  int start();
  // Disconnects from the hub, ends the thread and waits for it. Nothing
  // when not running.
  void stop();
  bool isRunning() const;
  // Empties the waiting and locked lists / all three lists.
  void clearWaitingActivities();
  void clearAll();
  // The number of passes run since construction (read on any thread).
  int passCount() const;

 public Q_SLOTS:
  void updateAllStatus();
  void slotRemoveFromQueue(QVector<SessionInfo> sess_infos);

 Q_SIGNALS:
  void sigUpdateRecentActivities(QVector<FileEventItem> events);

 private:
  ClientManager* const client_manager_;  // not owned; may be null
  QThread* thread_;                      // owned; the object's thread

  mutable cat::ThreadMutex list_mu_;
  QStringList waiting_paths_;  // guarded by list_mu_
  QStringList locked_paths_;   // guarded by list_mu_
  QStringList recent_paths_;   // guarded by list_mu_
  int passes_ = 0;             // guarded by list_mu_
};
