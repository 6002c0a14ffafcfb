#include "libquilcat/lib/concurrent/scalable-thread-pool.h"

#include <algorithm>

#include "libquilcat/lib/lock/lock-guard.h"

namespace cat {
namespace {

// TerminateAll re-sends its wake-up this often: a worker that tested its
// state just before the broadcast and only then began its idle wait would
// otherwise sleep through the whole idle wait.
constexpr unsigned kTerminateRecheckMs = 100;

void EraseOne(std::list<Thread*>& list, Thread* worker) {
  auto it = std::find(list.begin(), list.end(), worker);
  if (it != list.end()) list.erase(it);
}

}  // namespace

ScalableThreadPool::ScalableThreadPool(unsigned initial, unsigned max)
    : initial_thread_number_(initial),
      max_thread_number_(std::max(initial, max)),
      queue_(new BlockingQueue<Runnable*>()) {
  // Held so that a worker that starts at once cannot move itself between
  // lists before it has been added to them.
  LockGuard guard(mutex_);
  for (unsigned i = 0; i < initial_thread_number_; ++i) CreateOneWorkerThreadLocked();
}

ScalableThreadPool::~ScalableThreadPool() {
  TerminateAll();
  Runnable* task = nullptr;
  while (!queue_->IsEmpty()) {
    if (queue_->Pop(task, 0)) delete task;
  }
  delete queue_;
}

void ScalableThreadPool::CreateOneWorkerThreadLocked() {
  auto* worker = new WorkerThread(this);
  if (worker->SetStackSize(kWorkerStackBytes) != 0 || worker->Start() != 0) {
    delete worker;
    return;
  }
  threads_.push_back(worker);
  idle_threads_.push_back(worker);
}

void ScalableThreadPool::TerminateIdleThreadsLocked(int count) {
  for (Thread* worker : idle_threads_) {
    if (count-- <= 0) break;
    worker->Terminate();
  }
}

void ScalableThreadPool::CleanUpDeadThreadsLocked() {
  // A dead worker has already released mutex_ for the last time, so joining
  // it here cannot wait on us.
  for (Thread* worker : dead_threads_) {
    (void)worker->Join();
    delete worker;
  }
  dead_threads_.clear();
}

void ScalableThreadPool::MoveToIdleThreadList(Thread* worker) {
  LockGuard guard(mutex_);
  EraseOne(active_threads_, worker);
  idle_threads_.push_back(worker);
}

void ScalableThreadPool::MoveToActiveThreadList(Thread* worker) {
  LockGuard guard(mutex_);
  EraseOne(idle_threads_, worker);
  active_threads_.push_back(worker);
}

void ScalableThreadPool::RemoveFromThreadList(Thread* worker) {
  LockGuard guard(mutex_);
  EraseOne(idle_threads_, worker);
  EraseOne(active_threads_, worker);
  EraseOne(threads_, worker);
  dead_threads_.push_back(worker);
  if (threads_.empty()) mutex_.Broadcast();
}

bool ScalableThreadPool::Run(Runnable* task) {
  LockGuard guard(mutex_);
  if (idle_threads_.empty() && threads_.size() < max_thread_number_) {
    CreateOneWorkerThreadLocked();
  } else if (queue_->IsEmpty() && idle_threads_.size() > initial_thread_number_) {
    TerminateIdleThreadsLocked(static_cast<int>(idle_threads_.size() - initial_thread_number_));
  }
  CleanUpDeadThreadsLocked();
  queue_->Push(task);
  return true;
}

bool ScalableThreadPool::TerminateAll() {
  for (;;) {
    {
      LockGuard guard(mutex_);
      if (threads_.empty()) break;
      // Again on every round: a Run on another thread may have added a
      // worker since the last one.
      for (Thread* worker : threads_) worker->Terminate();
    }
    queue_->Broadcast();
    LockGuard guard(mutex_);
    if (threads_.empty()) break;
    (void)mutex_.WaitWithTimeoutMs(kTerminateRecheckMs);
  }
  LockGuard guard(mutex_);
  CleanUpDeadThreadsLocked();
  threads_.clear();
  active_threads_.clear();
  idle_threads_.clear();
  return true;
}

int ScalableThreadPool::GetNumberOfThreads() {
  LockGuard guard(mutex_);
  return static_cast<int>(threads_.size());
}

int ScalableThreadPool::GetNumberOfTasks() {
  LockGuard guard(mutex_);
  return static_cast<int>(queue_->GetSize());
}

void ScalableThreadPool::GetNumber(int& active, int& idle, int& dead, int& total, int& queued) {
  LockGuard guard(mutex_);
  active = static_cast<int>(active_threads_.size());
  idle = static_cast<int>(idle_threads_.size());
  dead = static_cast<int>(dead_threads_.size());
  total = static_cast<int>(threads_.size());
  queued = static_cast<int>(queue_->GetSize());
}

void ScalableThreadPool::WorkerThread::Run() {
  for (;;) {
    if (!IsRunning()) {
      pool_->RemoveFromThreadList(this);
      return;
    }
    Runnable* task = nullptr;
    if (!pool_->queue_->Pop(task, kIdleWaitSeconds)) continue;
    pool_->MoveToActiveThreadList(this);
    if (task != nullptr) {
      task->Run();
      delete task;
    }
    pool_->MoveToIdleThreadList(this);
  }
}

}  // namespace cat
