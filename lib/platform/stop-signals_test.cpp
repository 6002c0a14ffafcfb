#include "lib/platform/stop-signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <csignal>
#include <thread>
#include <vector>


namespace {

// Collects the signals the watcher reports.
struct Heard {
  std::mutex mu;
  std::condition_variable cond;
  std::vector<int> signals;  // guarded by mu

  void Add(int s) {
    std::lock_guard<std::mutex> guard(mu);
    signals.push_back(s);
    cond.notify_all();
  }
  // Waits until `count` signals arrived, under a ceiling against a hang.
  std::vector<int> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mu);
    cond.wait_for(lock, std::chrono::seconds(20), [&] { return signals.size() >= count; });
    return signals;
  }
};

TEST(StopSignalWatcherTest, TermAndIntReachTheCallbackInsteadOfEndingTheProcess) {
  Heard heard;
  platform::StopSignalWatcher watcher;
  ASSERT_EQ(watcher.Start([&](int s) { heard.Add(s); }), 0);
  EXPECT_EQ(watcher.Start([](int) {}), -EINVAL) << "one watcher per object";

  // Sent to the process, as `kill` from another program does, and from a
  // thread started after Start (it inherited the blocked mask).
  ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
  ASSERT_EQ(heard.WaitFor(1).size(), 1u);
  std::thread other([] { ::kill(::getpid(), SIGINT); });
  other.join();
  const std::vector<int> got = heard.WaitFor(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], SIGTERM);
  EXPECT_EQ(got[1], SIGINT);

  watcher.Stop();
  watcher.Stop();  // a second stop is nothing
}

TEST(StopSignalWatcherTest, StopWithoutStartIsNothing) {
  platform::StopSignalWatcher watcher;
  watcher.Stop();
}

}  // namespace
