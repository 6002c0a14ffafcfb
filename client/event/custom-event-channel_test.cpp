/*
 * Tests the channel through two small pools that raise the count on a push and lower it on a pull,
 * then look at the select key with poll or through a real event loop. The central rule is that the
 * key is readable while events wait and stops being so after the last pull. The cases cover few
 * and very many events, wakeups per event, the limit of one drain, and several threads at once.
 */
#include "client/event/custom-event-channel.h"

#include <deque>
#include <poll.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/event/file-event.h"
#include "lib/eventloop/event-handler.h"
#include "lib/eventloop/event-loop.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace {

// The smallest pool: a queue under a lock, counting readiness the way the
// engine's pools do (one per push, one per pull, a drain when a pull finds
// nothing).
class QueuePool : public CustomEventChannel {
 public:
  int PushEvent(const EventHandle& event) override {
    // Covers the queue and the count together. If the count were raised after unlocking, another
    // thread could take the event and lower a count still at zero, and the late raise would leave
    // the channel readable with an empty queue.
    cat::LockGuard guard(mutex_);
    queue_.push_back(event);
    return ProduceReadable() == 0 ? 1 : 0;
  }
  int PullEvent(EventHandle& event) override {
    cat::LockGuard guard(mutex_);
    if (queue_.empty()) {
      (void)ConsumeReadable(true);
      return 0;
    }
    event = queue_.front();
    queue_.pop_front();
    (void)ConsumeReadable(false);
    return 1;
  }
  int DoneEvent(const EventHandle&) override { return 1; }
  int RedoEvent(const EventHandle& event) override { return PushEvent(event); }

 private:
  cat::ThreadMutex mutex_;
  std::deque<EventHandle> queue_;  // guarded by mutex_
};

// Holds only the number of waiting events, so that a run through hundreds
// of thousands of events measures the channel, not event copies.
class CountingPool : public CustomEventChannel {
 public:
  int PushEvent(const EventHandle&) override {
    // Not locked, so this pool suits only tests that push and pull from a single thread.
    ++waiting_;
    return ProduceReadable() == 0 ? 1 : 0;
  }
  int PullEvent(EventHandle&) override {
    if (waiting_ == 0) {
      (void)ConsumeReadable(true);
      return 0;
    }
    --waiting_;
    // Unlike QueuePool, the pull succeeds only if exactly one count was taken, so a count lost
    // among the pushes shows up as a failed pull.
    return ConsumeReadable(false) == 1 ? 1 : 0;
  }
  int DoneEvent(const EventHandle&) override { return 1; }
  int RedoEvent(const EventHandle& event) override { return PushEvent(event); }

 private:
  int waiting_ = 0;
};

bool IsReadable(CustomEventChannel& channel) {
  pollfd p{static_cast<int>(channel.GetSelectKey().GetNativeKey()), POLLIN, 0};
  // The zero timeout makes this a pure look: it neither blocks nor lowers the count, so it can be
  // repeated between pulls.
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(CustomEventChannelTest, WatchesForReadingAndHasAValidKey) {
  QueuePool pool;
  EXPECT_TRUE(pool.GetSelectKey().IsValid());
  EXPECT_EQ(pool.GetInterestOps(), EventLoop::Selector::OP_READ);
  EXPECT_FALSE(IsReadable(pool));
}

TEST(CustomEventChannelTest, ThreePushesAndThreePullsLeaveItUnreadable) {
  QueuePool pool;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(pool.PushEvent(EventHandle(new FileAddEvent("/a"))), 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(IsReadable(pool)) << i;
    EventHandle out;
    ASSERT_EQ(pool.PullEvent(out), 1);
  }
  EXPECT_FALSE(IsReadable(pool));
}

TEST(CustomEventChannelTest, ReadableThroughManyPushesUntilTheLastPull) {
  constexpr int kEvents = 320000;
  CountingPool pool;
  const EventHandle event(new FileModifyEvent("/big"));
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(pool.PushEvent(event), 1) << "push " << i;
  }
  EXPECT_TRUE(IsReadable(pool));
  for (int i = 0; i < kEvents; ++i) {
    // Polls only at every 1000th pull, 320 times in all, to keep the long run cheap.
    if (i % 1000 == 0) {
      ASSERT_TRUE(IsReadable(pool)) << "pull " << i;
    }
    EventHandle out;
    ASSERT_EQ(pool.PullEvent(out), 1) << "pull " << i;
  }
  EXPECT_FALSE(IsReadable(pool));
  EventHandle out;
  // A pull from the empty pool takes the draining branch with the count at zero, which must leave
  // the channel unreadable.
  EXPECT_EQ(pool.PullEvent(out), 0);
  EXPECT_FALSE(IsReadable(pool));
}

// The dispatcher's part: one pull each time the loop finds the channel
// readable.
class PullOnReadable : public EventLoop::EventHandler {
 public:
  PullOnReadable(int* handled, int* pulled) : handled_(handled), pulled_(pulled) {}
  void Handle(EventLoop::EventLoop&, EventLoop::EventChannel& channel, const EventLoop::Timestamp&) override {
    EventHandle out;
    // `pulled_` grows only when an event came out, `handled_` on each call, so a wakeup without an
    // event can be told apart. The cast requires that this handler is set only on a
    // CustomEventChannel.
    if (static_cast<CustomEventChannel&>(channel).PullEvent(out) == 1) ++*pulled_;
    ++*handled_;
  }

 private:
  int* handled_;  // the test's counters; outlive the handler
  int* pulled_;
};

TEST(CustomEventChannelTest, TheEventLoopWakesOnceForEveryEventAndThenNoMore) {
  constexpr int kEvents = 2000;
  CountingPool pool;
  const EventHandle event(new FileAddEvent("/e"));
  for (int i = 0; i < kEvents; ++i) ASSERT_EQ(pool.PushEvent(event), 1);
  int pulled = 0;
  int handled = 0;
  pool.SetHandler(new PullOnReadable(&handled, &pulled));
  EventLoop::EventLoop loop;
  ASSERT_TRUE(loop.Register(&pool));
  // The limit of 8000 cycles ends the loop with a failed comparison, not an endless run, if events
  // stop arriving.
  for (int cycle = 0; cycle < 4 * kEvents && pulled < kEvents; ++cycle) loop.LoopOnce();
  EXPECT_EQ(pulled, kEvents);
  const int handled_at_last_pull = handled;
  for (int cycle = 0; cycle < 3; ++cycle) loop.LoopOnce();
  EXPECT_EQ(handled, handled_at_last_pull) << "the loop kept waking after the last event";
  ASSERT_EQ(pool.PushEvent(event), 1);
  loop.LoopOnce();
  EXPECT_EQ(pulled, kEvents + 1) << "a new event wakes the loop again";
  EXPECT_TRUE(loop.Unregister(&pool));
}

TEST(CustomEventChannelTest, AggressiveDrainTakesAtMost256) {
  QueuePool pool;
  // Raises the count directly while the queue stays empty. The steps below then take 300 - 256 =
  // 44, 44 - 1 = 43, and 43 - 43 = 0.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(pool.ProduceReadable(), 0);
  EXPECT_EQ(pool.ConsumeReadable(true), 256);
  EXPECT_TRUE(IsReadable(pool)) << "the rest keeps the channel readable";
  EXPECT_EQ(pool.ConsumeReadable(false), 1);
  EXPECT_EQ(pool.ConsumeReadable(true), 43);
  EXPECT_FALSE(IsReadable(pool));
  EXPECT_EQ(pool.ConsumeReadable(true), 0);
}

TEST(CustomEventChannelTest, ConcurrentPushersAndPullersLoseNoCount) {
  constexpr int kPushers = 3;
  constexpr int kPerPusher = 5000;
  QueuePool pool;
  std::atomic<int> pulled{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < kPushers; ++p) {
    threads.emplace_back([&pool] {
      for (int i = 0; i < kPerPusher; ++i) (void)pool.PushEvent(EventHandle(new FileAddEvent("/p")));
    });
  }
  for (int c = 0; c < 2; ++c) {
    threads.emplace_back([&pool, &pulled] {
      while (pulled.load() < kPushers * kPerPusher) {
        pollfd p{static_cast<int>(pool.GetSelectKey().GetNativeKey()), POLLIN, 0};
        // The 10 ms limit lets a puller look at `pulled` again. Without it, a thread could wait
        // forever after the other one took the last event.
        if (poll(&p, 1, 10) != 1) continue;
        EventHandle out;
        // Both pullers may see the same readiness, and the slower one can find the queue empty. It
        // gets 0 and tries again, so only real events are added up to 15000.
        if (pool.PullEvent(out) == 1) pulled.fetch_add(1);
      }
    });
  }
  // The threads hold references to `pool` and `pulled`, so they must end before the final checks
  // and before those locals go away.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pulled.load(), kPushers * kPerPusher);
  EXPECT_FALSE(IsReadable(pool));
}

}  // namespace
