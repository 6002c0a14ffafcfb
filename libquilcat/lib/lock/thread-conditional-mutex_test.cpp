/*
 * Tests the mutex, its scope guard and the condition variable bound to it. Whether a mutex is held
 * is probed with TryLock from a short-lived thread that is joined before its result is read. The
 * wake-up tests change a flag under the mutex and re-test it in a loop around each wait, which is
 * how callers are expected to use the class.
 */
#include "libquilcat/lib/lock/thread-conditional-mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "libquilcat/lib/lock/lock-guard.h"

namespace {

// Ceiling that only guards against a hang; never a speed goal.
constexpr unsigned kHangCeilingSeconds = 30;

TEST(ThreadMutexTest, TryLockReportsBusyWhileHeldAndSucceedsOnceFree) {
  cat::ThreadMutex mu;
  ASSERT_EQ(mu.Lock(), 0);
  int from_other = -1;
  std::thread([&] { from_other = mu.TryLock(); }).join();
  EXPECT_EQ(from_other, EBUSY);
  // Not recursive: the holder itself is refused too.
  EXPECT_EQ(mu.TryLock(), EBUSY);
  ASSERT_EQ(mu.Unlock(), 0);
  std::thread([&] {
    from_other = mu.TryLock();
    // A successful TryLock must be undone by the thread that made it.
    if (from_other == 0) (void)mu.Unlock();
  }).join();
  EXPECT_EQ(from_other, 0);
}

TEST(LockGuardTest, HoldsForItsScopeOnly) {
  cat::ThreadMutex mu;
  {
    cat::LockGuard guard(mu);
    int busy = -1;
    std::thread([&] { busy = mu.TryLock(); }).join();
    EXPECT_EQ(busy, EBUSY);
  }
  ASSERT_EQ(mu.TryLock(), 0);
  (void)mu.Unlock();
}

TEST(ThreadConditionalMutexTest, TimedWaitTimesOutWithTheMutexHeldAgain) {
  cat::ThreadConditionalMutex cond;
  cat::LockGuard guard(cond);
  EXPECT_EQ(cond.WaitWithTimeout(1), ETIMEDOUT);
  int busy = -1;
  // EBUSY on another thread shows that the timed-out wait took the mutex back before returning.
  std::thread([&] { busy = cond.TryLock(); }).join();
  EXPECT_EQ(busy, EBUSY);
  EXPECT_EQ(cond.WaitWithTimeoutMs(10), ETIMEDOUT);
}

TEST(ThreadConditionalMutexTest, ZeroSecondsTimesOutAtOnceWithoutASignal) {
  cat::ThreadConditionalMutex cond;
  cat::LockGuard guard(cond);
  EXPECT_EQ(cond.WaitWithTimeout(0), ETIMEDOUT);
}

TEST(ThreadConditionalMutexTest, SignalWakesATimedWaiterBeforeItsDeadline) {
  cat::ThreadConditionalMutex cond;
  bool ready = false;  // guarded by cond
  int result = -1;
  std::thread waiter([&] {
    cat::LockGuard guard(cond);
    // If the signal comes before this thread gets the mutex, ready is already true, the loop is
    // skipped and 0 stands as success.
    result = 0;
    while (!ready && result == 0) result = cond.WaitWithTimeout(kHangCeilingSeconds);
  });
  {
    cat::LockGuard guard(cond);
    ready = true;
    cond.Signal();
  }
  waiter.join();
  EXPECT_EQ(result, 0);
}

TEST(ThreadConditionalMutexTest, BroadcastWakesEveryWaiter) {
  constexpr int kWaiters = 6;
  cat::ThreadConditionalMutex cond;
  int waiting = 0;     // guarded by cond
  bool go = false;     // guarded by cond
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      cat::LockGuard guard(cond);
      ++waiting;
      cond.Broadcast();  // tells the test one more waiter is in place
      // Later waiters broadcast on the same condition, so a return from the wait does not yet mean
      // that go is set.
      while (!go) {
        if (cond.WaitWithTimeout(kHangCeilingSeconds) != 0) return;
      }
      woken.fetch_add(1);
    });
  }
  {
    // A waiter counts itself and starts its wait under one hold of the mutex, so once waiting
    // reads 6 here, all six have released it inside their waits.
    cat::LockGuard guard(cond);
    while (waiting < kWaiters) ASSERT_EQ(cond.WaitWithTimeout(kHangCeilingSeconds), 0);
    go = true;
    // One broadcast, no further signals: every waiter must see it.
    cond.Broadcast();
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), kWaiters);
}

TEST(ThreadConditionalMutexTest, MutexExcludesConcurrentIncrements) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 20000;
  cat::ThreadConditionalMutex mu;
  long total = 0;  // guarded by mu
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < kPerThread; ++n) {
        cat::LockGuard guard(mu);
        ++total;
      }
    });
  }
  for (auto& t : threads) t.join();
  // 4 threads times 20000 increments make 80000; an update lost to overlapping increments would
  // leave less.
  EXPECT_EQ(total, static_cast<long>(kThreads) * kPerThread);
}

}  // namespace
