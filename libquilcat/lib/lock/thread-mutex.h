// ThreadMutex: the base library's mutex over one operating-system mutex with
// default attributes. It is NOT recursive: a thread that locks it twice
// deadlocks, and no code path of the library locks a mutex it already holds.
// Thread-safe; lock it through cat::LockGuard where a scope allows.
#pragma once

#include "libquilcat/lib/lock/mutex.h"
#include "lib/platform/thread.h"

namespace cat {

class ThreadMutex : public Mutex {
 public:
  ThreadMutex() = default;
  ~ThreadMutex() override = default;

  // 0, or EBUSY when the mutex is held (by any thread, the caller included).
  [[nodiscard]] int TryLock() override { return mutex_.TryLock(); }
  // 0 once the caller holds the mutex, else the error number.
  int Lock() override { return mutex_.Lock(); }
  // The caller must hold the mutex. 0, else the error number.
  int Unlock() override { return mutex_.Unlock(); }

 protected:
  platform::NativeMutex mutex_;
};

}  // namespace cat
