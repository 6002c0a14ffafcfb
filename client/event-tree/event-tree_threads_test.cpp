// The event tree behind a pool channel under one lock, driven the way the
// engine drives it: pusher threads (the watcher, the pull handler), puller
// threads that wait for the channel to be readable and then pull, done or
// redo (the workers), and an observer called inside every step plus a
// thread that reads what it gathered. Meant to run under ThreadSanitizer.
#include <atomic>
#include <poll.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/event-tree/event-tree.h"
#include "client/event/custom-event-channel.h"
#include "libquilcat/lib/lock/lock-guard.h"
#include "libquilcat/lib/lock/thread-mutex.h"

namespace LKEvent {
namespace {

// Counts notifications; runs under the pool's lock, read under it too.
class CountingObserver : public EventTreeObserver {
 public:
  void Update(EventTree*, EventTreeNotification notification, const Event&) override { ++counts[notification]; }
  int counts[9] = {};
};

// A pool in the engine's shape: tree events travel as handles only inside
// this test, so the pool keeps its own queue of tree events to hand out.
class TreePool : public CustomEventChannel {
 public:
  TreePool() : tree_(5) { tree_.AddObserver(&observer_); }

  bool Push(const Event& event) {
    cat::LockGuard guard(mutex_);
    if (!tree_.Push(event)) return false;
    (void)ProduceReadable();
    return true;
  }
  // 1 with `out` filled, else 0; drains the counter when the tree is empty.
  int Pull(Event* out) {
    cat::LockGuard guard(mutex_);
    if (tree_.Pop(*out)) {
      (void)ConsumeReadable(false);
      return 1;
    }
    if (tree_.GetSize() == 0) (void)ConsumeReadable(true);
    return 0;
  }
  bool Done(const Event& event) {
    cat::LockGuard guard(mutex_);
    return tree_.Done(event);
  }
  bool Redo(const Event& event) {
    cat::LockGuard guard(mutex_);
    if (!tree_.Redo(event)) return false;
    (void)ProduceReadable();
    return true;
  }
  // A look at the pool from outside, under its lock.
  void Observe(size_t* size, size_t* processing, int* pops) {
    cat::LockGuard guard(mutex_);
    *size = tree_.GetSize();
    *processing = tree_.GetProcessingEventCount();
    *pops = observer_.counts[NOTIFY_EVENT_POP];
  }
  int Count(EventTreeNotification notification) {
    cat::LockGuard guard(mutex_);
    return observer_.counts[notification];
  }

  int PushEvent(const EventHandle&) override { return 0; }
  int PullEvent(EventHandle&) override { return 0; }
  int DoneEvent(const EventHandle&) override { return 0; }
  int RedoEvent(const EventHandle&) override { return 0; }

 private:
  cat::ThreadMutex mutex_;
  EventTree tree_;             // guarded by mutex_
  CountingObserver observer_;  // guarded by mutex_
};

bool WaitReadable(TreePool& pool, int timeout_ms) {
  pollfd p{static_cast<int>(pool.GetSelectKey().GetNativeKey()), POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

TEST(EventTreeThreadsTest, PushersPullersAndAnObserverAgree) {
  constexpr int kPushers = 2;
  constexpr int kPullers = 3;
  constexpr int kPushesEach = 3000;
  TreePool pool;
  std::atomic<int> pushers_left{kPushers};
  std::atomic<int> pulled{0};
  std::atomic<int> done{0};
  std::atomic<int> redone{0};
  std::atomic<bool> bad_processing{false};
  std::vector<std::thread> threads;

  for (int p = 0; p < kPushers; ++p) {
    threads.emplace_back([&pool, &pushers_left, p] {
      std::mt19937 rng(100 + p);
      for (int i = 0; i < kPushesEach; ++i) {
        const bool server = (rng() % 3) == 0;
        const unsigned kind = rng() % 10;
        Event event(kind < 3 ? Event::EV_CREATE : kind < 8 ? Event::EV_MODIFY : Event::EV_REMOVE,
                    server ? Event::SOURCE_SERVER : Event::SOURCE_LOCAL);
        event.SetPath("/d" + std::to_string(rng() % 8) + (rng() % 4 ? "/f" + std::to_string(rng() % 16) : ""));
        event.SetFileType(Event::FTYPE_FILE);
        event.SetSyncId(server ? static_cast<uint64_t>(i) : 0);
        EXPECT_TRUE(pool.Push(event));
      }
      pushers_left.fetch_sub(1);
    });
  }
  for (int c = 0; c < kPullers; ++c) {
    threads.emplace_back([&, c] {
      std::mt19937 rng(200 + c);
      for (;;) {
        if (!WaitReadable(pool, 5)) {
          size_t size = 0, processing = 0;
          int pops = 0;
          pool.Observe(&size, &processing, &pops);
          if (pushers_left.load() == 0 && size == 0) return;
          continue;
        }
        Event event;
        if (pool.Pull(&event) == 0) {
          std::this_thread::yield();
          continue;
        }
        pulled.fetch_add(1);
        if (rng() % 10 == 0 && event.GetErrorCount() < 2) {
          event.SetErrorCount(event.GetErrorCount() + 1);
          EXPECT_TRUE(pool.Redo(event));
          redone.fetch_add(1);
        } else {
          EXPECT_TRUE(pool.Done(event));
          done.fetch_add(1);
        }
      }
    });
  }
  threads.emplace_back([&] {
    while (pushers_left.load() > 0 || pulled.load() > done.load() + redone.load()) {
      size_t size = 0, processing = 0;
      int pops = 0;
      pool.Observe(&size, &processing, &pops);
      if (processing > static_cast<size_t>(kPullers)) bad_processing = true;
      std::this_thread::yield();
    }
  });
  for (std::thread& t : threads) t.join();

  size_t size = 0, processing = 0;
  int pops = 0;
  pool.Observe(&size, &processing, &pops);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(processing, 0u);
  EXPECT_FALSE(bad_processing.load()) << "more events ran at once than there are workers";
  EXPECT_EQ(pops, pulled.load());
  EXPECT_EQ(pool.Count(NOTIFY_EVENT_DONE), done.load());
  EXPECT_EQ(pool.Count(NOTIFY_EVENT_REDO), redone.load());
  EXPECT_GT(pulled.load(), 100);
  // Counts of merged and dropped events are drained by empty pulls.
  Event event;
  for (int i = 0; i < 1000 && WaitReadable(pool, 0); ++i) EXPECT_EQ(pool.Pull(&event), 0);
  EXPECT_FALSE(WaitReadable(pool, 0)) << "the channel stays readable with nothing left";
}

}  // namespace
}  // namespace LKEvent
