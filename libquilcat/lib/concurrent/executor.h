// Executor: runs handed-over work on threads of its own.
// Execute takes ownership of the runnable: the executor runs it once on one
// of its threads and then destroys it.
#pragma once

#include "libquilcat/lib/thread/runnable.h"

namespace cat {

class Executor {
 public:
  virtual ~Executor() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual void Execute(Runnable* runnable) = 0;
};

}  // namespace cat
