// UIUpdater: the status updater of larkspan-ui. It turns the engine's file
// notifications, which the engine link files into the six process-wide
// queues of FileNotificationCaches (libui/worker-info-mgr.h), into the
// recent-activity list of the control center, and writes every completed
// file to the history database (gui-data/history-db.h).
//
// It keeps three lists of full local paths (the task's folder followed by
// the notification's path, native separators): files waiting to be backed
// up (in arrival order, a path as often as it was reported), files the
// engine failed to read, shown as locked (arrival order, no duplicates), and
// files recently completed (newest first, at most kMaxRecent after each
// pass). Each hub sigUpdateSystemStatus runs one pass (updateAllStatus) on
// the updater's own thread; a pass drains each queue by the count read at
// its start and ends with one sigUpdateRecentActivities, even when nothing
// changed. The waiting and locked lists have no cap; they are emptied
// whenever the overall status is 3 (everything backed up).
//
// Threads: made, started and stopped on the GUI thread. updateAllStatus and
// slotRemoveFromQueue run on the worker thread (queued from the hub) and
// never overlap; clearWaitingActivities runs on the GUI thread. list_mu_
// guards the lists and is held for a whole pass, the signal's emission
// included (a queued emission only posts). Under it the updater calls the
// queues, the registry, the status cache and the history database, whose
// own locks are taken inside those calls only; none of them ever takes
// list_mu_, so there is no order to break. clearAll and loadRecentHistory
// run only while the worker thread does not touch the lists.
//
// Log lines go to "ui_updator_debug".
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "gui-data/session-info.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "ui-backup/file-event-item.h"
#include "ui-backup/path-list.h"

class ClientManager;
class QThread;
struct FileNotifyEntry;
struct HistoryEntry;

class UIUpdater : public QObject {
  Q_OBJECT

 public:
  static constexpr int kStateCompleted = 0;
  static constexpr int kStateWaiting = 1;
  static constexpr int kStateLocked = 2;
  // Completed files kept, and waiting and locked files shown, per pass.
  static constexpr int kMaxRecent = 50;
  static constexpr int kMaxShown = 50;
  // The bit of a notification's action that marks a rename; its new path
  // is then in opt.
  static constexpr int kRenameBit = 4;
  // The overall status "everything backed up" (SystemStatusCache).
  static constexpr int kStatusUpToDate = 3;

  // No parent; moves itself to its own thread, which is not started.
  // `manager` is kept, not owned, and may be null.
  explicit UIUpdater(ClientManager* manager);
  // Stops the thread when it still runs.
  ~UIUpdater() override;
  UIUpdater(const UIUpdater&) = delete;
  UIUpdater& operator=(const UIUpdater&) = delete;

  // Starts the thread, loads the recent history and connects to the hub
  // (GlobalConnecter). A second start while the thread runs does nothing.
  // Always 0.
  int start();
  // Disconnects from the hub, drops the passes still queued, ends the
  // thread and waits for it; a pass in progress finishes first. Logs its
  // two lines also when the thread is not running.
  void stop();
  bool isRunning() const;
  // Empties the waiting and locked lists (GUI thread, any time).
  void clearWaitingActivities();
  // Empties all three lists; only while the thread is stopped.
  void clearAll();
  // Fills the completed list from the newest rows of the history database
  // (files only, one per path); a failed query leaves it empty. Called by
  // start while no pass can run.
  void loadRecentHistory();

  // The worker thread (tests wait on it).
  QThread* workerThread() const { return thread_; }

  // Native form of a UTF-8 path: QString::fromUtf8, then native separators.
  static QString toNativePath(const std::string& utf8);

 public Q_SLOTS:
  // One pass over the six queues; emits sigUpdateRecentActivities.
  void updateAllStatus();
  // Forgets the waiting and locked entries under each task's folder.
  void slotRemoveFromQueue(QVector<SessionInfo> sess_infos);

 Q_SIGNALS:
  void sigUpdateRecentActivities(QVector<FileEventItem> events);

 public:
  // The tasks' local folders as one pass meets them (ui-updater.cpp).
  class TaskFolders;

 private:
  void drainSyncingLocked(TaskFolders* folders);
  void drainErrorsLocked(TaskFolders* folders);
  void drainNoopLocked(TaskFolders* folders);
  void drainRecentLocked(TaskFolders* folders);
  // Removes one equal entry from the locked list, else from the waiting one.
  void removeFinishedLocked(const QString& path);
  QVector<FileEventItem> resultLocked();

  ClientManager* const client_manager_;  // not owned
  QThread* const thread_;                // owned; this object lives in it

  cat::ThreadMutex list_mu_;
  QStringList recent_paths_;  // guarded by list_mu_; newest first
  PathList waiting_paths_;    // guarded by list_mu_
  PathList locked_paths_;     // guarded by list_mu_; each path once
};
