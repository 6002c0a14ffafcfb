/*
 * Carries a task through its states, settles whether it runs or is cancelled, and wakes those who
 * wait for it. Run sets the states around RunTask but leaves the finish promise alone; whoever
 * runs the task calls Resolve afterwards. The claim is separate from the state: both claim methods
 * swap from 0, so the first one wins and the other returns false.
 */
#include "lib/task/task.h"

#include "libquilcat/lib/lock/lock-guard.h"

namespace TaskManagement {

float TaskReport::GetProgress() {
  cat::LockGuard guard(mutex_);
  return progress_;
}

void TaskReport::SetProgress(float progress) {
  cat::LockGuard guard(mutex_);
  progress_ = progress;
}

bool TaskFilter::Match(Task* task) const { return id_ == 0 || (task != nullptr && task->GetId() == id_); }

// The future comes from the promise, which is declared before it and so is built first.
Task::Task(uint64_t id) : id_(id), finish_future_(finish_promise_.GetFuture()) {}

void Task::Run() {
  SetState(STATE_RUNNING);
  RunTask();
  SetState(STATE_FINISHED);
}

void Task::Abort(const TaskFilter&) {}

cat::SharedPointer<TaskReport> Task::Report(const TaskFilter&) { return cat::MakeShared<TaskReport>(); }

void Task::Resolve() { finish_promise_.Resolve(true); }

void Task::Wait() {
  if (IsFinished()) return;
  (void)finish_future_.Get();
}

bool Task::TryClaimForRun() {
  int expected = 0;
  return claim_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

bool Task::TryCancel() {
  int expected = 0;
  return claim_.compare_exchange_strong(expected, 2, std::memory_order_acq_rel);
}

void Task::WaitResolved() { (void)finish_future_.Get(); }

uint64_t Task::GetId() {
  cat::LockGuard guard(mutex_);
  return id_;
}

void Task::SetId(uint64_t id) {
  cat::LockGuard guard(mutex_);
  id_ = id;
}

Task::State Task::GetState() {
  cat::LockGuard guard(mutex_);
  return state_;
}

void Task::SetState(State state) {
  cat::LockGuard guard(mutex_);
  state_ = state;
}

bool Task::IsFinished() { return GetState() == STATE_FINISHED; }

}  // namespace TaskManagement
