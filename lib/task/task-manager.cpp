#include "lib/task/task-manager.h"

#include "lib/log.h"
#include "libquilcat/lib/lock/lock-guard.h"

namespace TaskManagement {
namespace {

constexpr const char* kComponent = "task_debug";

// One per Start, handed to the executor, which destroys it after its run.
// It holds the task weakly: a task that Shutdown released before it could
// run is gone, and the runner then touches nothing, not even the manager.
class Runner : public cat::Runnable {
 public:
  Runner(TaskManager* task_mgr, const cat::SharedPointer<Task>& task) : task_mgr_(task_mgr), task_(task) {}

  void Run() override {
    cat::SharedPointer<Task> task = task_.Lock();
    // Gone, or cancelled by a shutdown that came first: nothing to do.
    if (!task || !task->TryClaimForRun()) return;
    task->Run();
    task_mgr_->Finish(task);
    // Resolved only after Finish: a manager waiting in Shutdown may be
    // destroyed as soon as it sees the promise, so the runner must be done
    // with it by then.
    task->Resolve();
  }

 private:
  TaskManager* task_mgr_;
  cat::WeakPointer<Task> task_;
};

}  // namespace

TaskManager::TaskManager(cat::Executor* executor) : executor_(executor) {
  LK_ASSERT(kComponent, executor != NULL, "Executor can't be null");
}

TaskManager::~TaskManager() { Shutdown(); }

void TaskManager::Start(Task* task) {
  LK_ASSERT(kComponent, task != NULL, "Task can't be null");
  cat::SharedPointer<Task> owned(task);
  {
    cat::LockGuard guard(mutex_);
    tasks_.insert(owned);
  }
  try {
    executor_->Execute(new Runner(this, owned));
  } catch (...) {
    // The executor destroyed the runner; the task must not stay in the set
    // as if it were going to run.
    Finish(owned);
    throw;
  }
}

void TaskManager::Abort(const TaskFilter& filter) {
  cat::LockGuard guard(mutex_);
  for (const cat::SharedPointer<Task>& task : tasks_) task->Abort(filter);
}

std::vector<cat::SharedPointer<TaskReport>> TaskManager::Report(const TaskFilter& filter) {
  std::vector<cat::SharedPointer<TaskReport>> reports;
  cat::LockGuard guard(mutex_);
  for (const cat::SharedPointer<Task>& task : tasks_) {
    cat::SharedPointer<TaskReport> report = task->Report(filter);
    if (report) reports.push_back(report);
  }
  return reports;
}

void TaskManager::Finish(const cat::SharedPointer<Task>& task) {
  cat::LockGuard guard(mutex_);
  tasks_.erase(task);
}

void TaskManager::Shutdown() {
  std::set<cat::SharedPointer<Task>> released;
  {
    cat::LockGuard guard(mutex_);
    released.swap(tasks_);
  }
  // The strong references are kept while runners may still lock their
  // weak ones: two threads locking one expired weak pointer at once can
  // both see it alive, so the shutdown never locks weakly. Each task is
  // claimed either by its runner (it runs; wait for it) or by this
  // shutdown (it never runs).
  std::vector<cat::SharedPointer<Task>> running;
  for (const cat::SharedPointer<Task>& task : released) {
    if (!task->TryCancel()) running.push_back(task);
  }
  // Tasks that never ran lose their last reference here, outside the lock
  // (a runner that locked one a moment ago drops it on its own thread).
  released.clear();
  for (const cat::SharedPointer<Task>& task : running) {
    // Wait for the promise, not for the state: the state turns FINISHED
    // before the runner has called Finish on this manager, which may be
    // destroyed as soon as this returns.
    task->WaitResolved();
  }
}

size_t TaskManager::GetTaskCount() {
  cat::LockGuard guard(mutex_);
  return tasks_.size();
}

}  // namespace TaskManagement
