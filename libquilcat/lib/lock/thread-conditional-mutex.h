// ThreadConditionalMutex: a ThreadMutex with one condition variable bound to
// it. Every wait requires the caller to hold the inherited mutex (usually
// through a cat::LockGuard) and to re-test its condition after every return,
// since wake-ups may be spurious or meant for another waiter.
// Thread-safe.
#pragma once

#include "libquilcat/lib/lock/thread-mutex.h"
#include "lib/platform/thread.h"

namespace cat {

class ThreadConditionalMutex : public ThreadMutex {
 public:
  ThreadConditionalMutex() = default;
  ~ThreadConditionalMutex() override = default;

  // Releases the mutex, waits for a signal, holds the mutex again.
  // Returns 0 or the error number.
  int Wait();

  // As Wait, but gives up at the absolute deadline "wall-clock now (seconds
  // and milliseconds) + `seconds`". Returns 0 when woken, ETIMEDOUT (non-zero)
  // on the time-out; the mutex is held again in both cases. Because the
  // deadline lives on the wall clock, setting the clock during the wait
  // lengthens or shortens it.
  [[nodiscard]] int WaitWithTimeout(unsigned seconds);

  // As WaitWithTimeout with a time-out in milliseconds, for the library's own
  // short waits.
  [[nodiscard]] int WaitWithTimeoutMs(unsigned milliseconds);

  // Wakes one waiter / all waiters. Callers usually hold the mutex, so that
  // a waiter between its test and its wait cannot miss the wake-up.
  int Signal();
  int Broadcast();

 private:
  platform::NativeCondition cond_;
};

}  // namespace cat
