// ThreadPool: a set of worker threads that run queued Runnables.
#pragma once

#include "libquilcat/lib/thread/runnable.h"

namespace cat {

class ThreadPool {
 public:
  virtual ~ThreadPool() = default;
  // Queues `runnable` (ownership passes to the pool). True when queued.
  virtual bool Run(Runnable* runnable) = 0;
  // Stops every worker and waits until all have left. Queued tasks stay
  // queued (and unrun).
  virtual bool TerminateAll() = 0;
  virtual int GetNumberOfThreads() = 0;
  virtual int GetNumberOfTasks() = 0;
};

}  // namespace cat
