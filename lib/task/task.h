// Task, TaskReport and TaskFilter: the unit of work that a TaskManager
// (task-manager.h) runs on an executor, its progress report, and the
// selector of tasks that a caller aborts or asks for reports.
//
// A Task is a runnable with an id, a state (STATE_NEW -> STATE_RUNNING ->
// STATE_FINISHED, on the executor thread), a one-shot promise resolved when
// the task has run and left its manager, and two hooks that a filter drives
// from outside: Abort and Report. Which tasks a filter touches is decided by
// the tasks' overrides, not by the manager. The pipeline framework runs
// each activation of a channel as one task (id 0); subclasses report their
// own figures through TaskReport subclasses.
//
// Thread contract: a task's id and state are guarded by its mutex; RunTask
// runs without it, on one executor thread. Abort and Report are called by
// the manager with the manager's mutex held and must not call the manager.
#pragma once

#include <atomic>
#include <cstdint>

#include "libquilcat/lib/lock/promise.h"
#include "libquilcat/lib/lock/shared-pointer.h"
#include "libquilcat/lib/lock/thread-mutex.h"
#include "libquilcat/lib/thread/runnable.h"

namespace TaskManagement {

class Task;

// Progress of one task, 0 at construction. Subclasses add their figures.
class TaskReport {
 public:
  TaskReport() = default;
  virtual ~TaskReport() = default;
  TaskReport(const TaskReport&) = delete;
  TaskReport& operator=(const TaskReport&) = delete;

  float GetProgress();
  void SetProgress(float progress);
  cat::ThreadMutex& GetMutex() { return mutex_; }

 private:
  cat::ThreadMutex mutex_;
  float progress_ = 0.0f;  // guarded by mutex_
};

// Chooses tasks by id: 0 (the default) matches every task.
class TaskFilter {
 public:
  TaskFilter() = default;
  virtual ~TaskFilter() = default;

  void SetId(uint64_t id) { id_ = id; }
  uint64_t GetId() const { return id_; }
  // True when the filter's id is 0 or equals the task's id.
  bool Match(Task* task) const;

 private:
  uint64_t id_ = 0;
};

class Task : public cat::Runnable {
 public:
  enum State {
    STATE_NEW = 0,
    STATE_RUNNING = 1,
    STATE_FINISHED = 2,
  };

  // `id` 0 is matched by every filter.
  explicit Task(uint64_t id);
  ~Task() override = default;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  // STATE_RUNNING, RunTask() (without the lock), STATE_FINISHED.
  void Run() override;
  // The work itself.
  virtual void RunTask() = 0;
  // Hooks for a filter; by default Abort does nothing and Report returns a
  // new report with progress 0. A null result contributes nothing.
  virtual void Abort(const TaskFilter& filter);
  virtual cat::SharedPointer<TaskReport> Report(const TaskFilter& filter);

  // Resolves the finish promise with true and wakes every waiter.
  void Resolve();
  // Returns at once when the state is STATE_FINISHED, else waits until the
  // finish promise is resolved.
  void Wait();
  // Waits until the finish promise is resolved, whatever the state: the
  // task has then also left its manager.
  void WaitResolved();

  // Hand-over between a task manager's runner and its shutdown: exactly one
  // of the two claims a task. TryClaimForRun is true when the task may run;
  // TryCancel is true when the task will never run (it had not been
  // claimed), false when it runs or ran.
  bool TryClaimForRun();
  bool TryCancel();

  uint64_t GetId();
  void SetId(uint64_t id);
  State GetState();
  void SetState(State state);
  bool IsFinished();
  cat::ThreadMutex& GetMutex() { return mutex_; }

 private:
  cat::ThreadMutex mutex_;
  uint64_t id_;                          // guarded by mutex_
  State state_ = STATE_NEW;              // guarded by mutex_
  cat::Promise<bool> finish_promise_;    // thread-safe itself
  cat::Future<bool> finish_future_;      // the promise's future
  // 0 unclaimed, 1 claimed by the runner, 2 cancelled by a shutdown.
  // Compare-and-swap from 0 decides between the two threads; acq_rel so
  // that the winner's later writes are ordered after the decision.
  std::atomic<int> claim_{0};
};

}  // namespace TaskManagement
