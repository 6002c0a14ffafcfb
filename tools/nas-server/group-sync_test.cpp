// GroupSync with many writer threads: no Wait returns before a sync that
// began after its writer's ticket, and writers that finish together share
// rounds.
#include "tools/nas-server/group-sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(GroupSyncTest, EveryWaitIsCoveredByASyncThatBeganAfterItsWrite) {
  constexpr int kThreads = 8;
  constexpr int kWritesEach = 200;
  nas::GroupSync group;
  std::atomic<int> written{0};  // writes done so far
  std::atomic<int> durable{0};  // writes done when the last finished sync began
  std::atomic<int> syncs{0};
  std::atomic<int> running{0};
  std::atomic<bool> overlapped{false};
  auto sync = [&] {
    if (running.fetch_add(1) != 0) overlapped = true;
    const int seen = written.load();
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // the disk
    int before = durable.load();
    while (before < seen && !durable.compare_exchange_weak(before, seen)) {
    }
    syncs.fetch_add(1);
    running.fetch_sub(1);
    return 0;
  };
  std::atomic<int> uncovered{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < kWritesEach; ++i) {
        const int mine = written.fetch_add(1) + 1;
        EXPECT_EQ(group.Wait(group.Note(), sync), 0);
        if (durable.load() < mine) uncovered.fetch_add(1);
      }
    });
  }
  for (std::thread& w : writers) w.join();
  EXPECT_EQ(uncovered.load(), 0) << "a Wait returned before its write was synced";
  EXPECT_FALSE(overlapped.load()) << "two syncs ran at once";
  EXPECT_LT(syncs.load(), kThreads * kWritesEach) << "writers that finished together shared no round";
  EXPECT_EQ(group.Wait(0, sync), 0) << "ticket 0 waits for nothing";
}

TEST(GroupSyncTest, AFailedRoundIsReportedToTheWritersItCovered) {
  nas::GroupSync group;
  EXPECT_EQ(group.Wait(group.Note(), [] { return -5; }), -5);
  EXPECT_EQ(group.Wait(group.Note(), [] { return 0; }), 0) << "the next round reports its own result";
}

}  // namespace
