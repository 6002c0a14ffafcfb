#include "libquilcat/lib/lock/blocking-queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "libquilcat/lib/lock/promise.h"

namespace {

constexpr int kHangCeilingSeconds = 30;

TEST(BlockingQueueTest, HandsItemsOutFirstInFirstOut) {
  cat::BlockingQueue<int> queue;
  EXPECT_TRUE(queue.IsEmpty());
  for (int i = 1; i <= 5; ++i) queue.Push(i);
  EXPECT_EQ(queue.GetSize(), 5u);
  for (int want = 1; want <= 5; ++want) {
    int got = 0;
    ASSERT_TRUE(queue.Pop(got));
    EXPECT_EQ(got, want);
  }
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(BlockingQueueTest, EmptyQueueGivesNothingWhenTheWaitEnds) {
  struct Case {
    const char* name;
    int seconds;
  };
  const Case kCases[] = {{"no time at all", 0}, {"negative counts as none", -5}, {"one second", 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cat::BlockingQueue<int> queue;
    int item = 77;
    EXPECT_FALSE(queue.Pop(item, c.seconds));
    EXPECT_EQ(item, 77);
  }
}

TEST(BlockingQueueTest, PopWaitsForAPushFromAnotherThread) {
  cat::BlockingQueue<int> queue;
  cat::Promise<bool> waiting;
  int got = 0;
  bool popped = false;
  std::thread consumer([&] {
    waiting.Resolve(true);
    // Loop like every caller does: a wake-up without an item gives false.
    for (int tries = 0; tries < 1000 && !popped; ++tries) popped = queue.Pop(got, kHangCeilingSeconds);
  });
  ASSERT_TRUE(waiting.GetFuture().GetWithTimeout(kHangCeilingSeconds, nullptr));
  queue.Push(31);
  consumer.join();
  EXPECT_TRUE(popped);
  EXPECT_EQ(got, 31);
}

TEST(BlockingQueueTest, BroadcastWithoutPushReleasesEveryWaiterEmptyHanded) {
  // The way a pool tells its idle workers to look at their state.
  constexpr int kWaiters = 3;
  struct Case {
    const char* name;
    bool timed;
  };
  const Case kCases[] = {{"Pop without a time-out", false}, {"Pop with a time-out", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cat::BlockingQueue<int> queue;
    std::atomic<int> returned{0};
    std::atomic<int> returned_item{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i) {
      waiters.emplace_back([&] {
        int item = 0;
        bool got = c.timed ? queue.Pop(item, kHangCeilingSeconds) : queue.Pop(item);
        if (got) returned_item.fetch_add(1);
        returned.fetch_add(1);
      });
    }
    // A waiter may not be waiting yet when a broadcast goes out, so repeat
    // it until every Pop has come back.
    while (returned.load() < kWaiters) {
      queue.Broadcast();
      std::this_thread::yield();
    }
    for (auto& t : waiters) t.join();
    EXPECT_EQ(returned_item.load(), 0);
  }
}

TEST(BlockingQueueTest, ClearDropsEverything) {
  cat::BlockingQueue<int> queue;
  queue.Push(1);
  queue.Push(2);
  queue.Clear();
  EXPECT_EQ(queue.GetSize(), 0u);
  int item = 0;
  EXPECT_FALSE(queue.Pop(item, 0));
}

TEST(BlockingQueueTest, ManyProducersAndConsumersLoseNothing) {
  constexpr int kProducers = 3;
  constexpr int kConsumers = 3;
  constexpr int kPerProducer = 3000;
  cat::BlockingQueue<int> queue;
  std::atomic<long> sum{0};
  std::atomic<int> taken{0};
  std::atomic<int> consumers_done{0};
  std::vector<std::thread> consumers;
  for (int c = 0; c < kConsumers; ++c) {
    consumers.emplace_back([&] {
      int item = 0;
      while (taken.load() < kProducers * kPerProducer) {
        if (queue.Pop(item)) {
          sum.fetch_add(item);
          taken.fetch_add(1);
        }
      }
      consumers_done.fetch_add(1);
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&] {
      for (int i = 1; i <= kPerProducer; ++i) queue.Push(i);
    });
  }
  for (auto& t : producers) t.join();
  // Consumers still waiting once everything is taken come back empty-handed
  // on a broadcast and see the total.
  while (consumers_done.load() < kConsumers) {
    queue.Broadcast();
    std::this_thread::yield();
  }
  for (auto& t : consumers) t.join();
  EXPECT_EQ(taken.load(), kProducers * kPerProducer);
  EXPECT_EQ(sum.load(), static_cast<long>(kProducers) * kPerProducer * (kPerProducer + 1) / 2);
}

}  // namespace
