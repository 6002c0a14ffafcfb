// The one-job thread of the handlers: jobs run in the order handed over,
// each apart from the owner until join(), and a new job waits for the last.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "lib/rsapi-cpp/background-job.h"

namespace {

TEST(BackgroundJobTest, JobsRunInOrderOffTheOwnersThreadUntilJoined) {
  BackgroundJob job;
  EXPECT_FALSE(job.running());
  job.join();  // nothing handed over: returns at once

  const std::thread::id owner = std::this_thread::get_id();
  std::vector<int> order;  // touched only by the jobs, read after join()
  std::atomic<bool> release{false};
  bool ran_elsewhere = false;
  job.start([&] {
    ran_elsewhere = std::this_thread::get_id() != owner;
    // Holds the thread until the owner has gone on: start() returned
    // without waiting for the job (bounded, no fixed sleep).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!release.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    order.push_back(1);
  });
  EXPECT_TRUE(job.running());
  release.store(true);
  // The second job waits for the first.
  job.start([&] { order.push_back(2); });
  job.join();
  EXPECT_FALSE(job.running());
  EXPECT_TRUE(ran_elsewhere);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  for (int i = 3; i <= 50; ++i) {
    job.start([&order, i] { order.push_back(i); });
  }
  job.join();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i + 1);
}

TEST(BackgroundJobTest, DestroyingJoinsARunningJob) {
  std::atomic<int> finished{0};
  {
    BackgroundJob job;
    job.start([&] {
      std::this_thread::yield();
      finished.store(1);
    });
  }
  EXPECT_EQ(finished.load(), 1);
}

}  // namespace
