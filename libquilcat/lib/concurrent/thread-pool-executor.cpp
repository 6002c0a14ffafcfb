#include "libquilcat/lib/concurrent/thread-pool-executor.h"

#include "libquilcat/lib/lock/lock-guard.h"

namespace cat {

// A count of 0 or less would build a pool that never runs anything (or, cast
// to unsigned, one that tries to start billions of threads): one worker is
// the least that keeps the executor's promise to run what it is given.
ThreadPoolExecutor::ThreadPoolExecutor(int thread_number)
    : thread_number_(thread_number > 0 ? thread_number : 1) {}

ThreadPoolExecutor::~ThreadPoolExecutor() { Stop(); }

void ThreadPoolExecutor::Start() {
  LockGuard guard(mutex_);
  if (thread_pool_ != nullptr) return;
  const auto n = static_cast<unsigned>(thread_number_);
  thread_pool_ = new ScalableThreadPool(n, n);
}

void ThreadPoolExecutor::Stop() {
  ScalableThreadPool* pool = nullptr;
  {
    LockGuard guard(mutex_);
    pool = thread_pool_;
    thread_pool_ = nullptr;
  }
  // Outside the lock: tearing down waits for running tasks, and those may
  // call Execute (which then throws) without deadlocking on mutex_.
  if (pool != nullptr) {
    pool->TerminateAll();
    delete pool;
  }
}

void ThreadPoolExecutor::Execute(Runnable* runnable) {
  {
    LockGuard guard(mutex_);
    if (thread_pool_ != nullptr) {
      thread_pool_->Run(runnable);
      return;
    }
  }
  delete runnable;
  throw kNoThreadPool;
}

}  // namespace cat
