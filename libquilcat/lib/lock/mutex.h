// The base library's abstract lock. One implementation, ThreadMutex, sits
// over an operating-system mutex; LockGuard takes any Mutex for a scope.
// Objects of this family are not copied.
#pragma once

namespace cat {

class Mutex {
 public:
  Mutex() = default;
  virtual ~Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Each returns 0 on success, otherwise the operating system's error number
  // (TryLock: EBUSY when another thread holds the lock).
  [[nodiscard]] virtual int TryLock() = 0;
  virtual int Lock() = 0;
  virtual int Unlock() = 0;
};

}  // namespace cat
