/*
 * Keeps a held flag for each start step under one mutex that is also the condition waited on.
 * Finishing a step clears its flag and wakes the waiters, which recheck their own flag, since the
 * steps share one broadcast.
 */
#include "libui/start-gate.h"

#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

namespace {

// Must match the number of StartStep values, which index `held`.
constexpr int kSteps = 2;

cat::ThreadConditionalMutex& Mutex() {
  // Not destroyed at exit, so a thread that still waits then keeps a live mutex.
  static cat::ThreadConditionalMutex* const mutex = new cat::ThreadConditionalMutex;
  return *mutex;
}

bool held[kSteps] = {};  // guarded by Mutex()

int Index(StartStep step) { return static_cast<int>(step); }

}  // namespace

void holdStartStep(StartStep step) {
  cat::LockGuard lock(Mutex());
  held[Index(step)] = true;
}

void finishStartStep(StartStep step) {
  cat::LockGuard lock(Mutex());
  held[Index(step)] = false;
  (void)Mutex().Broadcast();
}

void waitForStartStep(StartStep step) {
  cat::LockGuard lock(Mutex());
  while (held[Index(step)]) (void)Mutex().Wait();
}

void waitForCaBundle() { waitForStartStep(StartStep::kCaBundleWritten); }
