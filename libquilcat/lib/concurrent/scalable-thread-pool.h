// ScalableThreadPool: worker threads over one first-in, first-out task queue.
//
// The pool starts `initial` workers, grows by one for each Run that finds no
// idle worker (up to `max`), and when the queue is empty and more than
// `initial` workers are idle, the next Run asks the surplus to stop; they
// leave within one idle wait (3 seconds) and are joined by a later Run.
// Built with initial == max, as ThreadPoolExecutor does, it has a fixed size.
//
// Every worker has a 1 MiB stack. An idle worker wakes at least every 3
// seconds to look at its state, so the pool never spins and a stop request
// takes effect without a signal.
//
// Ownership: the pool owns its workers and every runnable queued in it; a
// task is destroyed right after it has run, and tasks still queued when the
// pool is destroyed are destroyed unrun.
//
// Thread contract: Run and the counters may be called from any thread,
// tasks of the pool included. TerminateAll and the destructor wait for every
// worker, so they must not be called from a task of the same pool.
// Lock order: `mutex_` (the four lists) before the queue's lock; a worker
// holds only one of the two at a time.
#pragma once

#include <cstdint>
#include <list>

#include "libquilcat/lib/concurrent/thread-pool.h"
#include "libquilcat/lib/lock/blocking-queue.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"
#include "libquilcat/lib/thread/thread.h"

namespace cat {

class ScalableThreadPool : public ThreadPool {
 public:
  static constexpr uint32_t kWorkerStackBytes = 1048576;
  static constexpr int kIdleWaitSeconds = 3;

  // Creates the queue and `initial` workers. `max` below `initial` counts as
  // `initial`. A worker that cannot be started is left out.
  ScalableThreadPool(unsigned initial, unsigned max);
  // TerminateAll, then destroys the tasks still queued without running them.
  ~ScalableThreadPool() override;
  ScalableThreadPool(const ScalableThreadPool&) = delete;
  ScalableThreadPool& operator=(const ScalableThreadPool&) = delete;

  // Queues `task` (ownership passes to the pool); always true. A null task is
  // accepted and skipped.
  bool Run(Runnable* task) override;
  // Asks every worker to stop, waits until all have left their loop (each
  // finishes the task it is running first), joins and destroys them.
  // Always true. Workers are not recreated: Run afterwards grows the pool
  // again from zero.
  bool TerminateAll() override;
  int GetNumberOfThreads() override;
  int GetNumberOfTasks() override;
  void GetNumber(int& active, int& idle, int& dead, int& total, int& queued);

 private:
  class WorkerThread : public Thread {
   public:
    explicit WorkerThread(ScalableThreadPool* pool) : pool_(pool) {}
    void Run() override;

   private:
    ScalableThreadPool* const pool_;  // outlives the worker
  };

  // The caller holds mutex_ (or is the constructor).
  void CreateOneWorkerThreadLocked();
  void TerminateIdleThreadsLocked(int count);
  void CleanUpDeadThreadsLocked();
  // Each takes mutex_ itself.
  void MoveToIdleThreadList(Thread* worker);
  void MoveToActiveThreadList(Thread* worker);
  void RemoveFromThreadList(Thread* worker);

  const unsigned initial_thread_number_;
  const unsigned max_thread_number_;
  BlockingQueue<Runnable*>* const queue_;  // owned, with the tasks in it

  // A conditional mutex so that TerminateAll can wait for the last worker to
  // remove itself instead of polling. Taken before the queue's lock.
  ThreadConditionalMutex mutex_;
  std::list<Thread*> threads_;         // guarded by mutex_; every live worker
  std::list<Thread*> active_threads_;  // guarded by mutex_; running a task
  std::list<Thread*> idle_threads_;    // guarded by mutex_; waiting for a task
  std::list<Thread*> dead_threads_;    // guarded by mutex_; left, to be joined
};

}  // namespace cat
