// Pushers and pullers on one file-event pool at once (run under
// ThreadSanitizer too): four threads push local and server events through
// the manager while two pull and report them done; every event is handed
// out exactly once, none is lost, and the channel's count drains to zero.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event/file-event.h"
#include "lib/platform/clock.h"

namespace {

constexpr uint64_t kTask = 43;
constexpr int kPushers = 4;
constexpr int kPullers = 2;
constexpr int kPerPusher = 300;
constexpr int64_t kCeilingMs = 60000;  // only guards against a hang

TEST(FilePoolThreadsTest, FourPushersTwoPullersHandOutEachEventOnce) {
  larkspan::testing::RegisteredTask task(kTask);
  ASSERT_EQ(task.init_result(), 0);
  EventManager manager;
  EventManager::EventPool* pool = manager.GetEventPool(kTask);

  constexpr int kTotal = kPushers * kPerPusher;
  std::mutex seen_mutex;
  std::multiset<std::string> seen;  // guarded by seen_mutex
  std::atomic<int> handed_out{0};
  std::atomic<int> refused{0};

  std::vector<std::thread> threads;
  for (int p = 0; p < kPushers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerPusher; ++i) {
        // One path per event (under a folder per pusher), so the tree
        // merges nothing; every other event comes from the server.
        auto* event = new FileAddEvent(ustring("/p" + std::to_string(p) + "/f" + std::to_string(i)));
        event->SetSession(kTask);
        event->SetFileType(SFT_REGULAR_FILE);
        const EventHandle handle(event);
        if (i % 2 == 0) {
          if (!manager.PushEvent(handle)) ++refused;
        } else {
          manager.PushServerEvent(handle);
        }
      }
    });
  }
  for (int q = 0; q < kPullers; ++q) {
    threads.emplace_back([&] {
      const int64_t give_up = platform::MonotonicMs() + kCeilingMs;
      while (handed_out.load() < kTotal && platform::MonotonicMs() < give_up) {
        EventHandle out;
        if (pool->PullEvent(out) != 1) {
          std::this_thread::yield();
          continue;
        }
        {
          std::lock_guard<std::mutex> guard(seen_mutex);
          seen.insert(static_cast<const FileEvent*>(out.Get())->GetPath().str());
        }
        ++handed_out;
        EXPECT_EQ(pool->DoneEvent(out), 1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(refused.load(), 0);
  ASSERT_EQ(handed_out.load(), kTotal);
  EXPECT_EQ(seen.size(), static_cast<size_t>(kTotal));
  EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), static_cast<size_t>(kTotal))
      << "no event handed out twice";
  EXPECT_TRUE(pool->IsEmpty());
  // Dones write a count while the tree still holds events; pulls on the
  // empty pool drain what is left, 256 at a time.
  EventHandle out;
  for (int i = 0; i < 2 * kTotal / CustomEventChannel::kAggressiveDrain + 2; ++i) EXPECT_EQ(pool->PullEvent(out), 0);
  EXPECT_EQ(pool->ConsumeReadable(true), 0);
}

}  // namespace
