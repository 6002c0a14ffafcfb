// ThreadPoolExecutor: an Executor over a fixed-size ScalableThreadPool.
//
// Usable between Start and Stop. Execute outside that window throws an
// exception whose value is the character string "No thread pool!" (a
// `const char*`); the runnable handed over is destroyed unrun before the
// throw, since Execute always takes ownership.
//
// Thread contract: Start, Stop and Execute may be called from any thread,
// tasks of this executor included (a task must not call Stop: Stop waits
// for running tasks). Stop detaches the pool under the lock and tears it
// down outside it, so an Execute racing with Stop either queues on the
// pool before it goes (the task is then destroyed unrun) or throws.
#pragma once

#include "libquilcat/lib/concurrent/executor.h"
#include "libquilcat/lib/concurrent/scalable-thread-pool.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace cat {

class ThreadPoolExecutor : public Executor {
 public:
  static constexpr const char* kNoThreadPool = "No thread pool!";

  explicit ThreadPoolExecutor(int thread_number);
  ~ThreadPoolExecutor() override;  // Stop()
  ThreadPoolExecutor(const ThreadPoolExecutor&) = delete;
  ThreadPoolExecutor& operator=(const ThreadPoolExecutor&) = delete;

  // Creates the pool with thread_number workers; a second Start does nothing.
  void Start() override;
  // Terminates and destroys the pool; tasks still queued are destroyed unrun.
  void Stop() override;
  // Hands `runnable` to the pool; throws "No thread pool!" without one.
  void Execute(Runnable* runnable) override;

  int GetThreadNumber() const { return thread_number_; }

 private:
  const int thread_number_;
  ThreadMutex mutex_;
  ScalableThreadPool* thread_pool_ = nullptr;  // owned; guarded by mutex_
};

}  // namespace cat
