// OperationManager: the queue of restore and download operations, on a
// thread of its own. The controller starts it with its services; the hub's
// sigAbortAllOperationTask reaches slotAbortAllTask, which aborts every
// task and ends the thread; the controller then waits for it.
//
// Threads: the constructor, start, wait, abortAllTasks and the destructor
// belong to the main thread; the slots run on the manager's thread
// (queued). This form runs no operation: abortAllTasks and
// slotAbortAllTask only count.
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <list>

#include "ui-backup/explorer/explorer-types.h"

class QThread;

class OperationManager : public QObject {
  Q_OBJECT

 public:
  OperationManager();
  // Ends the thread when it runs (after slotAbortAllTask it has).
  ~OperationManager() override;

  // Starts the thread; again after it has ended, anew.
  void start();
  // Waits without limit for the thread to end.
  void wait();
  bool isRunning() const;
  // Aborts every running and waiting task. Any thread: the request is
  // queued to the manager's thread.
  void abortAllTasks();
  // Aborts asked for so far (both forms).
  int abortCount() const { return aborts_.load(); }

 public Q_SLOTS:
  // Aborts every task, then ends the manager's thread.
  void slotAbortAllTask();

 Q_SIGNALS:
  void sigAddWatch(std::list<uint64_t> sess_id_list);
  void sigRemoveWatch(std::list<uint64_t> sess_id_list);
  void sigUpdateProgress(int task_id, uint64_t progress, uint64_t total);
  void sigTaskDone(int task_id, int return_code);
  void sigAddNewTask(int task_id, VersionData version_data, bool waiting, int task_type);
  void sigStartWaitingTask(int task_id, bool is_fake_task);

 private:
  Q_INVOKABLE void abortTasksOnThread();

  QThread* thread_;               // owned; the object's thread
  std::atomic<int> aborts_{0};    // counter only; no ordering needed
};
