// Promise / Future: a one-shot hand-over of a value between threads.
//
// A Promise makes a condition, a result slot (value-initialised: false for
// bool) and an "is resolved" flag; every Future taken from it with
// GetFuture() shares the three. Resolve (or Future::Set) stores the value,
// raises the flag and wakes every waiter; Get blocks until the flag is up.
// Resolving again overwrites the value and wakes the waiters again.
//
// Thread-safe: the value and the flag are read and written only under the
// condition's mutex. Copies of a promise or future share the same state.
#pragma once

#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/shared-pointer.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

namespace cat {

template <typename T>
class Future {
 public:
  // An unresolved future with state of its own (no promise can resolve it
  // but Set can).
  Future()
      : condition_(MakeShared<ThreadConditionalMutex>()),
        result_(MakeShared<T>()),
        is_resolved_(MakeShared<bool>(false)) {}

  // Blocks until resolved; returns a copy of the value.
  T Get() const {
    LockGuard guard(*condition_);
    while (!*is_resolved_) condition_->Wait();
    return *result_;
  }

  // Waits at most `seconds` (whole seconds, wall-clock deadline) for the
  // resolution. Returns true and sets `*value` (when not null) once
  // resolved; false on the time-out, `*value` untouched.
  [[nodiscard]] bool GetWithTimeout(unsigned seconds, T* value) const {
    LockGuard guard(*condition_);
    while (!*is_resolved_) {
      if (condition_->WaitWithTimeout(seconds) != 0 && !*is_resolved_) return false;
    }
    if (value != nullptr) *value = *result_;
    return true;
  }

  bool IsResolved() const {
    LockGuard guard(*condition_);
    return *is_resolved_;
  }

  // Stores `value`, marks the future resolved and wakes every waiter.
  void Set(const T& value) {
    LockGuard guard(*condition_);
    *result_ = value;
    *is_resolved_ = true;
    condition_->Broadcast();
  }

 private:
  SharedPointer<ThreadConditionalMutex> condition_;  // guards *result_ and *is_resolved_
  SharedPointer<T> result_;
  SharedPointer<bool> is_resolved_;
};

template <typename T>
class Promise {
 public:
  Promise() = default;

  // A future sharing this promise's state.
  Future<T> GetFuture() const { return future_; }

  // As Future::Set.
  void Resolve(const T& value) { future_.Set(value); }

 private:
  Future<T> future_;
};

}  // namespace cat
