/*
 * Waits and wake-ups go to the native condition together with the inherited mutex_, and relative
 * time-outs become absolute wall-clock deadlines in milliseconds.
 */
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

#include "lib/platform/clock.h"

namespace cat {

int ThreadConditionalMutex::Wait() { return cond_.Wait(mutex_); }

int ThreadConditionalMutex::WaitWithTimeout(unsigned seconds) {
  // Widened before multiplying: 5,000,000 seconds make 5,000,000,000 ms, more than 32 bits hold.
  return cond_.WaitUntilWallMs(
      mutex_, platform::WallClockMs() + static_cast<int64_t>(seconds) * 1000);
}

int ThreadConditionalMutex::WaitWithTimeoutMs(unsigned milliseconds) {
  return cond_.WaitUntilWallMs(mutex_,
                               platform::WallClockMs() + static_cast<int64_t>(milliseconds));
}

int ThreadConditionalMutex::Signal() { return cond_.Signal(); }
int ThreadConditionalMutex::Broadcast() { return cond_.Broadcast(); }

}  // namespace cat
