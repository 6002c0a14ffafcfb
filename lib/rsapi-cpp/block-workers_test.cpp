// The helper threads that share a piece's blocks: every item is worked on
// exactly once, whatever the helpers and the slice length, helpers start
// only when there are slices for them, and a started generation runs while
// the owner does something else.
#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lib/rsapi-cpp/block-workers.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

TEST(BlockWorkersTest, EveryItemOnceAndHelpersOnlyForSlices) {
  struct Case {
    unsigned helpers;
    size_t count;
    size_t grain;
    unsigned started;  // helpers running after the job
  };
  const Case kCases[] = {
      {0, 100, 1, 0},   // the caller alone
      {3, 0, 1, 0},     // nothing to do
      {3, 1, 1, 0},     // one slice: the caller's
      {7, 3, 1, 2},     // three slices: two helpers beside the caller
      {7, 8, 1, 7},     // a slice for each of eight threads
      {7, 1000, 7, 7},  // more slices than threads
      {2, 5, 10, 0},    // grain larger than the count
      {5, 12, 0, 5},    // grain 0 counts as 1
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE("helpers " + std::to_string(c.helpers) + " count " + std::to_string(c.count) + " grain " +
                 std::to_string(c.grain));
    BlockWorkers workers(c.helpers);
    for (int round = 0; round < 3; ++round) {
      std::vector<std::atomic<int>> seen(c.count);
      workers.run(c.count, c.grain, [&](size_t first, size_t last) {
        ASSERT_LT(first, last);
        ASSERT_LE(last, c.count);
        for (size_t i = first; i < last; ++i) seen[i].fetch_add(1);
      });
      for (size_t i = 0; i < c.count; ++i) ASSERT_EQ(seen[i].load(), 1) << "item " << i << " round " << round;
    }
    EXPECT_EQ(workers.startedHelpers(), c.started);
  }
}

TEST(BlockWorkersTest, HelpersWorkWhileTheOwnerIsBusyAndJoinFinishesTheRest) {
  BlockWorkers workers(2);
  std::atomic<int> done{0};
  std::atomic<bool> owner_busy{true};
  std::atomic<int> during_owner_work{0};
  workers.start(40, 1, [&](size_t, size_t) {
    if (owner_busy.load()) during_owner_work.fetch_add(1);
    done.fetch_add(1);
  });
  // The owner "reads the next piece": the helpers make progress meanwhile
  // (bounded wait, no fixed sleep).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (done.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  owner_busy.store(false);
  workers.join();
  EXPECT_EQ(done.load(), 40);
  EXPECT_GT(during_owner_work.load(), 0);
  // A second generation after join() starts no further threads.
  workers.run(40, 1, [&](size_t, size_t) { done.fetch_add(1); });
  EXPECT_EQ(done.load(), 80);
  EXPECT_EQ(workers.startedHelpers(), 2u);
}

TEST(BlockWorkersTest, SuggestedHelpersFollowTheUsableCpus) {
  const unsigned helpers = BlockWorkers::suggestedHelpers();
  EXPECT_LE(helpers, BlockWorkers::MAX_HELPERS);
  EXPECT_LT(helpers, std::max(1u, std::thread::hardware_concurrency()));
#if defined(__linux__)
  // Pinned like `taskset -c 0,1`: one helper beside the caller, and none
  // on one CPU. The calling thread's mask is restored afterwards.
  cpu_set_t original;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof original, &original), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &original)) cpus.push_back(cpu);
  }
  for (size_t n = 1; n <= cpus.size(); ++n) {
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (size_t i = 0; i < n; ++i) CPU_SET(cpus[i], &pinned);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof pinned, &pinned), 0);
    EXPECT_EQ(BlockWorkers::suggestedHelpers(), n - 1) << n << " CPUs";
  }
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof original, &original), 0);
  EXPECT_EQ(BlockWorkers::suggestedHelpers(), helpers);
#endif
}

}  // namespace
