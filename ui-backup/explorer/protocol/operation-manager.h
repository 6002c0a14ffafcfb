// OperationManager: the queue of restore and download operations the
// restore explorer asks for, on a thread of its own. Downloads run on five
// tasks, so up to five at once; restores run one item at a time on one
// task. Every step is reported through the hub to the explorer's task
// list; before the first restore run the engine stops watching the
// connection's backup tasks (sigRemoveWatch, once until the next
// sigAddWatch) and watches them again once no restore waits (sigAddWatch).
// The restore task's runners share one open channel (ProtocolTask), closed
// once no restore waits.
//
// Restore planning: every node of a request becomes an item with a task id
// of its own. An item whose local copy is identical (size and time, and
// the MD4 digest for paths the force-hash-check list names) is skipped;
// missing parent folders are restored first, top-down, from the nodes of
// the folder the explorer shows (the path stack); a folder is restored,
// then its contents as the server listed them at the request's moment,
// level by level, with its progress in percent.
//
// A task ends (sigTaskDone) with 0, -1, or the code of a refusal by the
// bounds a runner holds the server to or of a placing that failed
// (ProtocolRunner::queueCodeOf), which the task list shows as its reason;
// a folder restore ends with the first failure among its contents. Before
// a restore's end, sigRestoreOutcome says what it did: the files restored,
// the local items kept under conflict names, the identical ones left
// alone, and the first item that failed.
//
// Cancel (slotHandleDownloadAbort): a waiting download or restore is
// dropped and never runs; a running download is aborted; the running
// restore stops at its next item (the run of the moment is aborted, its
// remaining contents dropped) and reports how far it got.
//
// Local paths come from server names: a name that is empty, "." or "..",
// or holds "/", "\" or NUL, and any joined path that would leave the
// restore location, ends its item with -1; nothing is written for it.
//
// Threads: the constructor, start, wait, abortAllTasks and the destructor
// belong to the thread that made the manager; every slot, queue and task
// runs on the manager's thread (the hub's signals arrive queued there).
// Nothing is locked: the only value written across threads is a runner's
// abort flag.
#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "gui-data/connection-entry.h"
#include "lib/protocol/proto-ui/larkspan.h"
#include "ui-backup/explorer/explorer-types.h"

class BHManager;
class ProtocolRunner;
class ProtocolTask;
class QSignalMapper;
class QThread;
class QTimer;

struct RestoreQueueItem {
  uint64_t view_id = 0;
  Larkspan::Node node;
  QString path;      // full local path of the result
  int task_id = -1;
  uint64_t time = 0;  // the timeline's moment, seconds since 1970
};

struct DownloadQueueItem {
  VersionData version;
  QString location;  // full local path of the saved file
  int task_id = -1;
  uint64_t node_id = 0;
};

class OperationManager : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDownloadTasks = 5;
  static constexpr int kDispatchIntervalMs = 2000;

  // `registry`: the connections and tasks (null: BHManager::getInstance());
  // it outlives the manager.
  explicit OperationManager(BHManager* registry = nullptr);
  // Ends the thread when it runs (after slotAbortAllTask it has).
  ~OperationManager() override;

  // Where the runners receive files (default: the data folder's "tmp") and
  // the force-hash-check list (default: the shipped
  // "Larkspan.app/conf/force-hash-check-list.filter"). Before start().
  void setReceiveFolder(const QString& folder) { receive_folder_ = folder; }
  void setForceHashListFile(const QString& file) { force_hash_file_ = file; }

  // Starts the thread; again after it has ended, anew.
  void start();
  // Waits without limit for the thread to end.
  void wait();
  bool isRunning() const;
  // Aborts every running and waiting task. Any thread: the work is posted
  // to the manager's thread.
  void abortAllTasks();
  // abortAllTasks runs so far.
  int abortCount() const { return aborts_.load(); }

 public Q_SLOTS:
  // Aborts every task, then ends the manager's thread.
  void slotAbortAllTask();

 Q_SIGNALS:
  void sigAddWatch(std::list<uint64_t> sess_id_list);
  void sigRemoveWatch(std::list<uint64_t> sess_id_list);
  void sigUpdateProgress(int task_id, uint64_t progress, uint64_t total);
  void sigTaskDone(int task_id, int return_code);
  // Just before a restore's sigTaskDone (or its start as done at once, or
  // the end of a cancelled one): what it did.
  void sigRestoreOutcome(int task_id, RestoreOutcome outcome);
  void sigAddNewTask(int task_id, VersionData version_data, bool waiting, int task_type);
  void sigStartWaitingTask(int task_id, bool is_fake_task);

 private Q_SLOTS:
  void slotListRemoved(bool list);
  void slotHandleDownloadRequest(QString location, VersionData version_data, uint64_t node_id);
  void slotHandleDownloadAbort(int task_id);
  void slotHandleRestoreRequest(uint64_t view_id, QString location, std::vector<Larkspan::Node> node_list,
                                uint64_t time);
  void slotUpdateNodeList(std::vector<Larkspan::Node> node_list, bool from_table);
  void slotDispatchIdleTask();
  void slotHandleTaskDone(int task_id);

 private:
  Q_INVOKABLE void abortTasksOnThread();

  // The first registered connection, or false (logged).
  bool firstConnection(ConnectionEntry* entry);
  ProtocolRunner* withReceiveFolder(ProtocolRunner* runner) const;

  void dispatchDownload();

  void dispatchRestore();
  bool startOrderedItem();
  bool startNextSubItem();
  bool startNextWaitingRestore();
  bool needRestore(const RestoreQueueItem& item);
  // True when the item may start now; false when it waits behind its
  // parents or has ended (a refused name, a failed listing).
  bool handleRestoreDir(const RestoreQueueItem& item, bool is_content);
  void startRestoreTask(const RestoreQueueItem& item);
  // One restore run (or a skipped or refused content) has ended with
  // `code` (0, or what sigTaskDone reports for it).
  void restoreEnd(int task_id, int code, bool dispatch);
  // Ends the folder restore under way (or a failed top-level folder).
  void endFolderRestore(int task_id, int code);
  // Adds one ended item (a run, a refused or failed content) to what the
  // restore under way reports.
  void countRun(const RestoreQueueItem& item, int code, bool conflict_kept);
  // Reports a restore's outcome (for the item the task list shows) and its
  // end.
  void finishRestore(int task_id, int code);
  void connectRestoreProgress(bool on);
  void removeWatch();
  void addWatch();
  void watchSessions(bool add);

  BHManager* registry_;
  QString receive_folder_;
  QString force_hash_file_;

  bool list_removed_ = false;
  bool directory_restore_ = false;
  int directory_code_ = 0;          // the first failure among the folder's contents; 0: none
  bool restore_progress_connected_ = true;
  bool watch_removed_ = false;  // sigRemoveWatch sent, sigAddWatch not yet
  double remaining_share_ = 100.0;
  int next_task_id_ = 0;
  QTimer* dispatch_timer_ = nullptr;   // owned; lives in the manager's thread
  QSignalMapper* task_mapper_;        // child
  QMap<int, ProtocolTask*> running_downloads_;
  QList<ProtocolTask*> idle_downloads_;
  QList<RestoreQueueItem> waiting_restores_;
  QList<DownloadQueueItem> waiting_downloads_;
  QList<RestoreQueueItem> sub_items_;
  QList<RestoreQueueItem> ordered_items_;
  std::vector<Larkspan::Node> path_stack_;
  RestoreQueueItem current_item_;
  // The restore the task list shows that is under way (-1: none) and what
  // it has done so far.
  int top_task_id_ = -1;
  RestoreOutcome outcome_;
  ProtocolTask* restore_task_;        // child
  QThread* thread_;                   // owned; the object's thread
  std::atomic<int> aborts_{0};        // counter only
};
