// BlockingQueue: a first-in, first-out queue whose Pop waits for an item.
//
// Pop waits ONCE: a wake-up without an item (a Broadcast or SignalOne with
// nothing pushed, a time-out, a spurious wake-up) makes it return false, and
// callers loop on their own stop condition. That is how a consumer is told
// to look at its flags without a sentinel item.
//
// The queue does not own its items: Clear drops pointers without deleting.
// Thread-safe: every operation runs under the queue's condition mutex.
#pragma once

#include <cstddef>
#include <deque>

#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

namespace cat {

template <typename T>
class BlockingQueue {
 public:
  BlockingQueue() = default;
  BlockingQueue(const BlockingQueue&) = delete;
  BlockingQueue& operator=(const BlockingQueue&) = delete;

  // Appends at the back and wakes one waiter.
  void Push(const T& item) {
    LockGuard guard(cond_);
    queue_.push_back(item);
    cond_.Signal();
  }

  // Takes the front item into `item` and returns true. When the queue is
  // empty it waits once; returns false (item untouched) if it is still empty.
  [[nodiscard]] bool Pop(T& item) {
    LockGuard guard(cond_);
    if (queue_.empty() && cond_.Wait() != 0) return false;
    return TakeFrontLocked(item);
  }

  // As Pop, waiting at most `seconds` (negative counts as 0).
  [[nodiscard]] bool Pop(T& item, int seconds) {
    LockGuard guard(cond_);
    if (queue_.empty() &&
        cond_.WaitWithTimeout(seconds < 0 ? 0u : static_cast<unsigned>(seconds)) != 0) {
      return false;
    }
    return TakeFrontLocked(item);
  }

  // Wake every waiter / one waiter without pushing.
  void Broadcast() {
    LockGuard guard(cond_);
    cond_.Broadcast();
  }
  void SignalOne() {
    LockGuard guard(cond_);
    cond_.Signal();
  }

  void Clear() {
    LockGuard guard(cond_);
    queue_.clear();
  }
  size_t GetSize() {
    LockGuard guard(cond_);
    return queue_.size();
  }
  bool IsEmpty() {
    LockGuard guard(cond_);
    return queue_.empty();
  }

 private:
  bool TakeFrontLocked(T& item) {
    if (queue_.empty()) return false;
    item = queue_.front();
    queue_.pop_front();
    return true;
  }

  ThreadConditionalMutex cond_;  // guards queue_, signals its changes
  std::deque<T> queue_;          // guarded by cond_
};

}  // namespace cat
