/*
 * Checks how a value travels from a cat::Promise to its cat::Future objects: reads before and
 * after the resolve, waits on other threads, repeated resolves and a value type other than bool. A
 * promise and its futures act on one shared state, so either side may resolve it and a future
 * taken later still sees the value.
 */
#include "libquilcat/lib/lock/promise.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

constexpr unsigned kHangCeilingSeconds = 30;

TEST(PromiseTest, ResolvedFutureReturnsAtOnceWithTheValue) {
  struct Case {
    const char* name;
    bool value;
  };
  const Case kCases[] = {{"resolved true", true}, {"resolved false", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cat::Promise<bool> promise;
    cat::Future<bool> future = promise.GetFuture();
    EXPECT_FALSE(future.IsResolved());
    promise.Resolve(c.value);
    EXPECT_TRUE(future.IsResolved());
    EXPECT_EQ(future.Get(), c.value);
    EXPECT_EQ(promise.GetFuture().Get(), c.value) << "a later future shares the state";
  }
}

TEST(PromiseTest, UnresolvedFutureTimesOutAndLeavesTheValueAlone) {
  cat::Promise<bool> promise;
  // Starts as true so that a time-out writing a default false would show.
  bool value = true;
  EXPECT_FALSE(promise.GetFuture().GetWithTimeout(0, &value));
  EXPECT_TRUE(value);
}

TEST(PromiseTest, HandsTheValueToWaitersOnOtherThreads) {
  constexpr int kWaiters = 4;
  cat::Promise<bool> promise;
  // Each waiter resolves its own entry just before it calls Get, so the shared promise is resolved
  // only once every waiter thread is running.
  cat::Promise<bool> started[kWaiters];
  // Holds int, not bool: vector<bool> packs its elements into shared bits, which threads could not
  // write without a race.
  std::vector<int> got(kWaiters, -1);
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&, i, future = promise.GetFuture()] {
      started[i].Resolve(true);
      got[i] = future.Get() ? 1 : 0;
    });
  }
  for (auto& s : started) ASSERT_TRUE(s.GetFuture().GetWithTimeout(kHangCeilingSeconds, nullptr));
  promise.Resolve(true);
  for (auto& t : waiters) t.join();
  for (int i = 0; i < kWaiters; ++i) EXPECT_EQ(got[i], 1) << "waiter " << i;
}

TEST(PromiseTest, SecondResolveOverwritesTheValueAndWakesAgain) {
  cat::Promise<bool> promise;
  cat::Future<bool> future = promise.GetFuture();
  promise.Resolve(true);
  promise.Resolve(false);
  EXPECT_FALSE(future.Get());
  future.Set(true);  // the future side resolves the same state
  EXPECT_TRUE(promise.GetFuture().Get());
}

TEST(PromiseTest, ValueTypesOtherThanBoolHandOverToo) {
  cat::Promise<int> promise;
  std::thread producer([&] { promise.Resolve(42); });
  EXPECT_EQ(promise.GetFuture().Get(), 42);
  producer.join();
}

}  // namespace
