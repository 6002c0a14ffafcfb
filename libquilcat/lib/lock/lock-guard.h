// LockGuard: holds a cat::Mutex for the guard's scope (Lock in the
// constructor, Unlock in the destructor). Not copyable. The mutex must
// outlive the guard.
#pragma once

#include "libquilcat/lib/lock/mutex.h"

namespace cat {

class LockGuard {
 public:
  explicit LockGuard(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  virtual ~LockGuard() { mutex_.Unlock(); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace cat
