// Pushers and pullers on one syncer pool at once (run under ThreadSanitizer
// too): every event is handed out exactly once, none is lost, and the
// channel's count ends at zero.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event-db.h"
#include "client/event/user-event.h"
#include "lib/testing/temp-dir.h"

namespace {

// Four pusher threads fill one pool while two puller threads drain it, and the main thread
// compares the results after joining them. Pullers finish on the shared count handed_out, not on
// an empty pool, so they keep going while pushers are still at work. The total is 4 * 400 = 1600
// events.
constexpr uint64_t kTask = 3;
constexpr int kPushers = 4;
constexpr int kPullers = 2;
constexpr int kPerPusher = 400;

TEST(SyncerPoolThreadsTest, FourPushersTwoPullersHandOutEachEventOnce) {
  larkspan::testing::RegisteredTask task(kTask);
  ASSERT_EQ(task.init_result(), 0);
  ASSERT_EQ(task.db().clearThreeWayMergeEvent(), 0);
  SyncerEventManager manager;
  SyncerEventManager::EventPool* pool = manager.GetEventPool(kTask);

  std::mutex seen_mutex;
  // A multiset, so an id handed out twice still shows in the size; the set comparison below then
  // shows whether any id is missing.
  std::multiset<uint32_t> seen;
  std::set<uint32_t> pushed_ids;
  std::atomic<int> handed_out{0};
  constexpr int kTotal = kPushers * kPerPusher;

  std::vector<std::thread> threads;
  for (int p = 0; p < kPushers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerPusher; ++i) {
        UserEvent* event = (i % 3 == 0) ? static_cast<UserEvent*>(new PullEvent(i, false))
                           : (i % 3 == 1) ? static_cast<UserEvent*>(new ExpandEvent(ustring("/e"), false))
                                          : static_cast<UserEvent*>(new ReloadFilterEvent(false));
        event->SetSession(kTask);
        event->SetPriority(i % 3 == 0 ? EventBase::PRI_PULL_EVENT
                           : i % 3 == 1 ? EventBase::PRI_EXPAND_EVENT
                                        : EventBase::PRI_RELOAD_FILTER_EVENT);
        EventHandle handle(event);
        {
          std::lock_guard<std::mutex> lock(seen_mutex);
          // The id is recorded before the push, because a puller may own the event as soon as it
          // is in the pool.
          pushed_ids.insert(handle.GetId());
        }
        // Even pushers go through the manager and odd ones straight to the pool, 800 events each;
        // the two calls report success differently, 0 against 1.
        if (p % 2 == 0) {
          EXPECT_EQ(manager.PushEvent(handle), 0);
        } else {
          EXPECT_EQ(pool->PushEvent(handle), 1);
        }
      }
    });
  }
  for (int q = 0; q < kPullers; ++q) {
    threads.emplace_back([&, q] {
      int redone = 0;
      while (handed_out.load() < kTotal) {
        EventHandle out;
        if (pool->PullEvent(out) != 1) {
          std::this_thread::yield();
          continue;
        }
        // The first few are put back once: a redo must not duplicate.
        if (q == 0 && redone < 20) {
          // A redone event is neither counted nor recorded, so it has to be pulled again before
          // the count can reach 1600.
          ++redone;
          EXPECT_EQ(pool->RedoEvent(out), 1);
          continue;
        }
        EXPECT_EQ(pool->DoneEvent(out), 1);
        std::lock_guard<std::mutex> lock(seen_mutex);
        seen.insert(out.GetId());
        handed_out.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(seen.size(), static_cast<size_t>(kTotal));
  EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()), pushed_ids);  // each exactly once
  EXPECT_TRUE(pool->IsEmpty());
  EXPECT_EQ(pool->ConsumeReadable(true), 0);
}

}  // namespace
