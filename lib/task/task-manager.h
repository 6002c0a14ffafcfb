// TaskManager: starts tasks on one executor, keeps every started task
// until it has run, lets a filter abort or query them, and on shutdown
// waits for the running ones.
//
// The manager is its tasks' only long-term owner: its set holds one shared
// reference to each task that was started and has not finished running. A
// task runs on an executor thread, leaves the set, resolves its finish
// promise and is destroyed there. Shutdown empties the set: tasks not yet
// running are destroyed unrun at once, running ones are waited for.
//
// The pipeline framework gives each channel its own manager.
//
// Thread contract: any thread. mutex_ guards only the set; tasks run and
// are waited for without it, so a task may call Abort or Report on its own
// manager. Abort and Report call into the tasks with mutex_ held: a task's
// Abort/Report override must not call the manager. Must not be shut down
// or destroyed from one of its own tasks (it would wait for itself).
// A null executor or task is a fatal precondition (logged at L_EMERG under
// "task_debug", then abort).
#pragma once

#include <set>
#include <vector>

#include "lib/task/task.h"
#include "libquilcat/lib/concurrent/executor.h"
#include "libquilcat/lib/lock/shared-pointer.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace TaskManagement {

class TaskManager {
 public:
  // `executor` must outlive the manager; it is not owned.
  explicit TaskManager(cat::Executor* executor);
  // Shutdown().
  ~TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  // Takes ownership of `task` and hands it to the executor; returns at once.
  // When the executor refuses (a cat::ThreadPoolExecutor that is not
  // started throws "No thread pool!"), the task leaves the set, is
  // destroyed unrun, and the exception passes on to the caller.
  void Start(Task* task);
  // Offers every task to `filter` through the task's Abort, address order.
  void Abort(const TaskFilter& filter);
  // The non-null reports of every task's Report, address order.
  std::vector<cat::SharedPointer<TaskReport>> Report(const TaskFilter& filter);
  // Removes `task` from the set.
  void Finish(const cat::SharedPointer<Task>& task);
  // Empties the set (tasks not running are destroyed unrun) and waits for
  // the tasks that are running.
  void Shutdown();

  // Tasks started and not finished; a snapshot.
  size_t GetTaskCount();

 private:
  cat::Executor* const executor_;  // not owned, never null

  cat::ThreadMutex mutex_;
  std::set<cat::SharedPointer<Task>> tasks_;  // guarded by mutex_; ordered by address
};

}  // namespace TaskManagement
