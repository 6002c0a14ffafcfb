#include "client/task.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits (bounded, only against a hang) until `done` holds.
template <typename Pred>
bool WaitFor(Pred done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs one Wait(seconds) and records its result and when it returned.
class WaitingTask : public Task {
 public:
  explicit WaitingTask(int seconds) : seconds_(seconds) {}
  std::atomic<bool> waiting{false};
  std::atomic<int> result{99};
  Clock::time_point returned_at;

 protected:
  void DoTask() override {
    waiting = true;
    const int rc = Wait(seconds_);
    returned_at = Clock::now();
    result = rc;
  }

 private:
  const int seconds_;
};

// The calling thread's voluntary context switches so far (each time it
// went to sleep), or -1.
long VoluntarySwitches() {
  std::ifstream in("/proc/thread-self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(line.find(':') + 1));
  }
  return -1;
}

// Runs one Wait(1) and counts how often its thread slept meanwhile.
class CountingWaitTask : public Task {
 public:
  std::atomic<long> switches{-1};
  std::atomic<int> result{99};

 protected:
  void DoTask() override {
    const long before = VoluntarySwitches();
    result = Wait(1);
    const long after = VoluntarySwitches();
    if (before >= 0 && after >= 0) switches = after - before;
  }
};

// The engine's loop shape with the abort rendezvous: each pass first
// signals a pending barrier, then acts on the state.
class LoopTask : public Task {
 public:
  std::atomic<int> passes{0};

  using Task::SetAbort;
  // The controller's side: register first, then hand the barrier over, so
  // that the task cannot signal before it counts.
  int SetAbort(Barrier* barrier) {
    barrier->Increase(GetId());
    LockState();
    barrier_ = barrier;
    UnlockState();
    return 0;
  }

 protected:
  void DoTask() override {
    for (;;) {
      NotifyAbortDone();
      const State state = GetState();
      if (state == STOP) break;
      if (state == PAUSE) {
        // Shortened pause step (the engine sleeps ForceSleep(1)) keeps the
        // test fast; the shape is the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      passes.fetch_add(1);
      (void)Wait(1);
    }
  }

 private:
  void NotifyAbortDone() {
    LockState();
    Barrier* barrier = barrier_;
    barrier_ = nullptr;
    UnlockState();
    if (barrier != nullptr) barrier->Signal(GetId());
  }

  Barrier* barrier_ = nullptr;  // guarded by the state lock
};

TEST(TaskTest, NewTaskIsStoppedWithoutIdAndCannotBeJoined) {
  Task task;
  EXPECT_EQ(task.GetState(), Task::STOP);
  EXPECT_EQ(task.GetId(), -1);
  EXPECT_EQ(task.Join(), -1);
  EXPECT_EQ(task.Init(), 0);
  EXPECT_EQ(task.SetAbort(true), 0);
}

TEST(TaskTest, RunTwiceKeepsTheIdAndEndedThreadStopsTheTask) {
  Task task;  // empty DoTask: the thread ends at once
  ASSERT_EQ(task.Run(), 0);
  const int id = task.GetId();
  EXPECT_GE(id, 0);
  EXPECT_EQ(task.Run(), -1);
  EXPECT_EQ(task.GetId(), id);
  ASSERT_TRUE(WaitFor([&] { return task.GetState() == Task::STOP; }));
  EXPECT_EQ(task.GetId(), id) << "the id stays until Join";
  EXPECT_EQ(task.Run(), -1) << "an ended task must be joined first";
  EXPECT_EQ(task.Join(), 0);
  EXPECT_EQ(task.GetId(), -1);
  EXPECT_EQ(task.Join(), -1);
}

TEST(TaskTest, IdsAreConsecutiveAndNeverReused) {
  Task first;
  Task second;
  ASSERT_EQ(first.Run(), 0);
  ASSERT_EQ(second.Run(), 0);
  const int a = first.GetId();
  const int b = second.GetId();
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(first.Join(), 0);
  EXPECT_EQ(second.Join(), 0);
  ASSERT_EQ(first.Run(), 0);
  EXPECT_EQ(first.GetId(), b + 1) << "a joined task run again gets the next id";
  EXPECT_EQ(first.Join(), 0);
}

TEST(TaskTest, WaitEndsEarlyOnPauseAndOnStop) {
  struct Case { const char* name; int (Task::*change)(); };
  const Case cases[] = {{"pause", &Task::Pause}, {"stop", &Task::Stop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitingTask task(3);
    ASSERT_EQ(task.Run(), 0);
    ASSERT_TRUE(WaitFor([&] { return task.waiting.load(); }));
    const Clock::time_point changed = Clock::now();
    EXPECT_EQ((task.*c.change)(), 0);
    ASSERT_EQ(task.Join(), 0);
    EXPECT_EQ(task.result.load(), -1);
    const int64_t late_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(task.returned_at - changed).count();
    EXPECT_LT(late_ms, 1500) << "Wait(3) must notice the change within a step, not sleep it out";
  }
}

// An idle task sleeps its whole wait in one go: a wait that polls the
// state wakes at every step (ten times a second).
TEST(TaskTest, AnIdleWaitSleepsThroughWithoutWakingToPoll) {
  CountingWaitTask task;
  ASSERT_EQ(task.Run(), 0);
  ASSERT_EQ(task.Join(), 0);
  EXPECT_EQ(task.result.load(), 0);
  ASSERT_GE(task.switches.load(), 0) << "no voluntary_ctxt_switches in /proc";
  EXPECT_LE(task.switches.load(), 3);
}

TEST(TaskTest, WaitOfZeroReturnsAtOnce) {
  WaitingTask task(0);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(task.Run(), 0);
  ASSERT_EQ(task.Join(), 0);
  EXPECT_EQ(task.result.load(), 0);
  EXPECT_LT(MsSince(start), 1000);
}

TEST(TaskTest, ForceSleepIgnoresTheState) {
  class Sleeper : public Task {
   public:
    int Sleep() { return ForceSleep(1); }
  } task;
  ASSERT_EQ(task.GetState(), Task::STOP);
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(task.Sleep(), 0);
  EXPECT_GE(MsSince(start), 1000);
}

TEST(TaskTest, PauseAndStopBeforeRunAreJustStates) {
  Task task;
  EXPECT_EQ(task.Pause(), 0);
  EXPECT_EQ(task.GetState(), Task::PAUSE);
  EXPECT_EQ(task.Resume(), 0);
  EXPECT_EQ(task.GetState(), Task::RUN);
  EXPECT_EQ(task.Stop(), 0);
  EXPECT_EQ(task.GetState(), Task::STOP);
}

TEST(TaskDeathTest, ThreadThatCannotStartLeavesTheTaskStopped) {
#if defined(LARKSPAN_SANITIZED)
  GTEST_SKIP() << "an address-space limit starves the sanitizer's own allocator";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh child process (no cached thread stacks), cap the address
  // space just above what is mapped, so the new thread's stack cannot be.
  EXPECT_EXIT(
      {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
          if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
          std::fclose(f);
        }
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * 4096 + (2u << 20);
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
        WaitingTask task(0);
        const int rc = task.Run();
        const bool stopped = task.GetState() == Task::STOP && task.GetId() == -1;
        std::_Exit(rc == -1 && stopped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(BarrierTest, WithoutParticipantsWaitDoesNotBlock) {
  Barrier barrier;
  barrier.Wait();
}

TEST(BarrierTest, WaitsForEveryRegisteredId) {
  Barrier barrier;
  barrier.Increase(1);
  barrier.Increase(2);
  std::atomic<bool> released{false};
  std::thread waiter([&] {
    barrier.Wait();
    released = true;
  });
  barrier.Signal(1);
  // Give a wrongly released waiter time to show itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(released.load()) << "one of two participants signalled";
  barrier.Signal(2);
  waiter.join();
  EXPECT_TRUE(released.load());
}

TEST(BarrierTest, StraySignalDoesNotMakeTheNextWaitHang) {
  Barrier barrier;
  barrier.Signal(7);  // nothing registered
  barrier.Wait();
  barrier.Increase(1);
  std::thread signaller([&] { barrier.Signal(1); });
  barrier.Wait();
  signaller.join();
}

TEST(BarrierTest, PausedTasksReachTheBarrierAtTheirNextPass) {
  LoopTask a;
  LoopTask b;
  ASSERT_EQ(a.Run(), 0);
  ASSERT_EQ(b.Run(), 0);
  ASSERT_TRUE(WaitFor([&] { return a.passes.load() > 0 && b.passes.load() > 0; }));
  Barrier barrier;
  EXPECT_EQ(a.Pause(), 0);
  EXPECT_EQ(b.Pause(), 0);
  EXPECT_EQ(a.SetAbort(&barrier), 0);
  EXPECT_EQ(b.SetAbort(&barrier), 0);
  barrier.Wait();  // returns once both have passed the top of their loop
  const int a_passes = a.passes.load();
  const int b_passes = b.passes.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(a.passes.load(), a_passes) << "a paused task does no work";
  EXPECT_EQ(b.passes.load(), b_passes);
  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
  EXPECT_EQ(a.Join(), 0);
  EXPECT_EQ(b.Join(), 0);
}

}  // namespace
