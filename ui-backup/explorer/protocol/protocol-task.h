// ProtocolTask: one slot of the operation queue that runs one runner at a
// time in a worker thread of its own, samples its progress every second
// and reports its end. The same task carries operation after operation;
// its id changes with each.
//
// The task's runners take its open channel in turn (RunnerChannel), so
// the jobs of one task reconnect only after a failure; closeSharedChannel
// closes it when the queue has no more work for the task.
//
// Threads: the task lives in the operation queue's thread, where every
// member but the runner's job is used. The runner is moved into the worker
// thread, which carries job after job and ends with the task; its
// sigJobDone reaches slotTaskDone queued, after which the runner is
// deleted in the worker thread (deleteLater).
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "ui-backup/explorer/protocol/protocol-runner.h"

class QThread;

class ProtocolTask : public QObject {
  Q_OBJECT

 public:
  explicit ProtocolTask(QObject* parent = nullptr);
  ~ProtocolTask() override;

  // Takes the runner (not while running) and moves it into the worker
  // thread.
  void setRunner(ProtocolRunner* runner);
  // Starts the runner's job; logs and does nothing when running or without
  // a runner.
  void start();
  // Asks the runner to stop (at once, in this thread) and marks the task
  // failed; the end still comes through the runner.
  void abort();

  bool isRunning() const { return running_; }
  bool isFailed() const { return failed_; }
  // The last job's end code (protocol-runner.h); 0 before any.
  int lastCode() const { return last_code_; }
  // The last job moved a local item to its conflict name.
  bool lastConflictKept() const { return last_conflict_kept_; }
  int taskId() const { return task_id_; }
  void setTaskId(int id) { task_id_ = id; }
  bool hasRunner() const { return runner_ != nullptr; }
  // Closes the channel the task's runners share (none running).
  void closeSharedChannel();

 Q_SIGNALS:
  void sigTaskDone();
  void sigUpdateProgress(int task_id, uint64_t progress, uint64_t total);
  void sigStartTask();
  void sigAbortTask();

 private Q_SLOTS:
  void slotTaskDone(int rc);
  void slotUpdateProgress(uint64_t progress, uint64_t total);

 private:
  bool running_ = false;
  bool failed_ = false;
  int last_code_ = 0;
  bool last_conflict_kept_ = false;
  int task_id_ = -1;
  QTimer progress_timer_;
  RunnerChannel shared_channel_;       // before worker_: outlives the runners
  std::unique_ptr<QThread> worker_;
  ProtocolRunner* runner_ = nullptr;  // owned
};
