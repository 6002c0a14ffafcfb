#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/platform/clock.h"
#include "libquilcat/lib/concurrent/scalable-thread-pool.h"
#include "libquilcat/lib/concurrent/thread-pool-executor.h"
#include "libquilcat/lib/lock/promise.h"

namespace {

constexpr unsigned kHangCeilingSeconds = 30;

// Waits until `done()` holds. The pool publishes no events for its worker
// lists, so this polls; the ceiling only guards against a hang.
::testing::AssertionResult WaitFor(const std::function<bool()>& done, const char* what) {
  const int64_t give_up = platform::MonotonicMs() + kHangCeilingSeconds * 1000LL;
  while (!done()) {
    if (platform::MonotonicMs() > give_up) return ::testing::AssertionFailure() << "never: " << what;
    std::this_thread::yield();
  }
  return ::testing::AssertionSuccess();
}

// What every test task reports into: how many ran, how many were destroyed,
// and in which order they ran.
struct Ledger {
  std::atomic<int> started{0};
  std::atomic<int> ran{0};
  std::atomic<int> destroyed{0};
  std::mutex order_mu;
  std::vector<int> order;  // guarded by order_mu
};

class Task : public cat::Runnable {
 public:
  Task(Ledger* ledger, int id, cat::Future<bool> gate = Open())
      : ledger_(ledger), id_(id), gate_(gate) {}
  ~Task() override { ledger_->destroyed.fetch_add(1); }
  void Run() override {
    ledger_->started.fetch_add(1);
    gate_.Get();
    {
      std::lock_guard<std::mutex> lock(ledger_->order_mu);
      ledger_->order.push_back(id_);
    }
    ledger_->ran.fetch_add(1);
  }

 private:
  static cat::Future<bool> Open() {
    cat::Promise<bool> p;
    p.Resolve(true);
    return p.GetFuture();
  }
  Ledger* const ledger_;
  const int id_;
  cat::Future<bool> gate_;
};

struct Counts {
  int active = 0, idle = 0, dead = 0, total = 0, queued = 0;
};

Counts CountsOf(cat::ScalableThreadPool& pool) {
  Counts c;
  pool.GetNumber(c.active, c.idle, c.dead, c.total, c.queued);
  return c;
}

TEST(ThreadPoolExecutorTest, ExecuteOutsideStartAndStopThrowsAndDisposesOfTheTask) {
  struct Case {
    const char* name;
    void (*prepare)(cat::ThreadPoolExecutor&);
  };
  const Case kCases[] = {
      {"never started", [](cat::ThreadPoolExecutor&) {}},
      {"stopped", [](cat::ThreadPoolExecutor& e) {
         e.Start();
         e.Stop();
       }},
      {"stopped twice", [](cat::ThreadPoolExecutor& e) {
         e.Start();
         e.Stop();
         e.Stop();
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    cat::ThreadPoolExecutor executor(2);
    c.prepare(executor);
    const char* thrown = nullptr;
    try {
      executor.Execute(new Task(&ledger, 1));
    } catch (const char* what) {
      thrown = what;
    }
    ASSERT_NE(thrown, nullptr);
    EXPECT_STREQ(thrown, "No thread pool!");
    EXPECT_EQ(ledger.ran.load(), 0);
    EXPECT_EQ(ledger.destroyed.load(), 1) << "the handed-over task is not leaked";
  }
}

TEST(ThreadPoolExecutorTest, RunsEveryTaskOnceAndDestroysIt) {
  struct Case {
    const char* name;
    int threads;
    int tasks;
  };
  const Case kCases[] = {
      {"one thread", 1, 200},
      {"three threads", 3, 2000},
      {"a count of zero still gets one worker", 0, 50},
      {"a negative count still gets one worker", -4, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Ledger ledger;
    {
      cat::ThreadPoolExecutor executor(c.threads);
      executor.Start();
      executor.Start();  // a second Start does nothing
      for (int i = 0; i < c.tasks; ++i) executor.Execute(new Task(&ledger, i));
      ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == c.tasks; }, "all tasks done"));
    }
    EXPECT_EQ(ledger.ran.load(), c.tasks);
    EXPECT_EQ(ledger.destroyed.load(), c.tasks);
  }
}

TEST(ThreadPoolExecutorTest, StopWhileBusyDisposesOfEveryTaskExactlyOnce) {
  Ledger ledger;
  cat::Promise<bool> gate;
  cat::ThreadPoolExecutor executor(2);
  executor.Start();
  for (int i = 0; i < 10; ++i) executor.Execute(new Task(&ledger, i, gate.GetFuture()));
  ASSERT_TRUE(WaitFor([&] { return ledger.started.load() == 2; }, "both workers busy"));
  std::thread stopper([&] { executor.Stop(); });
  gate.Resolve(true);
  stopper.join();
  // The two running tasks finish before Stop returns. Whether a queued task
  // ran depends on when the stop request reached the workers; that each was
  // disposed of exactly once does not.
  EXPECT_EQ(ledger.destroyed.load(), 10);
  EXPECT_LE(ledger.ran.load(), 10);
  EXPECT_GE(ledger.ran.load(), 2);
  executor.Start();  // usable again after a Stop
  executor.Execute(new Task(&ledger, 99));
  ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == 11; }, "task after restart"));
}

TEST(ThreadPoolExecutorTest, TasksMayHandOnWorkToTheirOwnExecutor) {
  struct Chain : cat::Runnable {
    Chain(cat::ThreadPoolExecutor* e, std::atomic<int>* left) : e_(e), left_(left) {}
    void Run() override {
      if (left_->fetch_sub(1) > 1) e_->Execute(new Chain(e_, left_));
    }
    cat::ThreadPoolExecutor* e_;
    std::atomic<int>* left_;
  };
  std::atomic<int> left{100};
  cat::ThreadPoolExecutor executor(2);
  executor.Start();
  executor.Execute(new Chain(&executor, &left));
  ASSERT_TRUE(WaitFor([&] { return left.load() == 0; }, "chain finished"));
}

TEST(ScalableThreadPoolTest, FixedSizePoolKeepsItsWorkersAndQueuesTheSurplusInOrder) {
  constexpr int kWorkers = 2;
  constexpr int kSurplus = 5;
  Ledger ledger;
  cat::Promise<bool> gate;
  cat::ScalableThreadPool pool(kWorkers, kWorkers);
  EXPECT_EQ(pool.GetNumberOfThreads(), kWorkers);
  for (int i = 0; i < kWorkers; ++i) pool.Run(new Task(&ledger, -1, gate.GetFuture()));
  ASSERT_TRUE(WaitFor([&] { return CountsOf(pool).active == kWorkers; }, "both workers busy"));
  cat::Promise<bool> open;
  open.Resolve(true);
  for (int i = 0; i < kSurplus; ++i) pool.Run(new Task(&ledger, i));
  Counts busy = CountsOf(pool);
  EXPECT_EQ(busy.total, kWorkers) << "no growth beyond the maximum";
  EXPECT_EQ(busy.idle, 0);
  EXPECT_EQ(busy.queued, kSurplus);
  EXPECT_EQ(pool.GetNumberOfTasks(), kSurplus);
  gate.Resolve(true);
  ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == kWorkers + kSurplus; }, "all done"));
  ASSERT_TRUE(WaitFor([&] { return CountsOf(pool).idle == kWorkers; }, "workers idle again"));
  pool.Run(new Task(&ledger, 100));  // an idle pool at its initial size does not shrink
  EXPECT_EQ(pool.GetNumberOfThreads(), kWorkers);
  ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == kWorkers + kSurplus + 1; }, "last"));
}

TEST(ScalableThreadPoolTest, OneWorkerRunsTheQueueFirstInFirstOut) {
  Ledger ledger;
  cat::Promise<bool> gate;
  cat::ScalableThreadPool pool(1, 1);
  pool.Run(new Task(&ledger, 0, gate.GetFuture()));
  ASSERT_TRUE(WaitFor([&] { return CountsOf(pool).active == 1; }, "worker busy"));
  for (int i = 1; i <= 8; ++i) pool.Run(new Task(&ledger, i));
  gate.Resolve(true);
  ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == 9; }, "all done"));
  std::lock_guard<std::mutex> lock(ledger.order_mu);
  EXPECT_EQ(ledger.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ScalableThreadPoolTest, GrowsToItsMaximumAndShrinksBackWhenIdle) {
  Ledger ledger;
  cat::Promise<bool> gate;
  cat::ScalableThreadPool pool(1, 3);
  EXPECT_EQ(pool.GetNumberOfThreads(), 1);
  // Each Run that finds no idle worker adds one, up to the maximum.
  const int kWantTotal[] = {1, 2, 3, 3};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    pool.Run(new Task(&ledger, i, gate.GetFuture()));
    EXPECT_EQ(pool.GetNumberOfThreads(), kWantTotal[i]);
    const int busy = i < 3 ? i + 1 : 3;
    ASSERT_TRUE(WaitFor([&] { return CountsOf(pool).active == busy; }, "task picked up"));
  }
  gate.Resolve(true);
  ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == 4; }, "all done"));
  ASSERT_TRUE(WaitFor([&] { return CountsOf(pool).idle == 3; }, "all idle"));
  // The queue is empty and more than the initial count is idle: this Run
  // asks the surplus two to leave. They go within one idle wait.
  pool.Run(new Task(&ledger, 10));
  ASSERT_TRUE(WaitFor([&] { return CountsOf(pool).dead == 2; }, "surplus left"));
  Counts after = CountsOf(pool);
  EXPECT_EQ(after.total, 1);
  // A later Run joins and destroys the workers that left.
  pool.Run(new Task(&ledger, 11));
  EXPECT_EQ(CountsOf(pool).dead, 0);
  ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == 6; }, "later tasks"));
  EXPECT_EQ(ledger.ran.load(), 6);
}

TEST(ScalableThreadPoolTest, DestroyingThePoolDestroysQueuedTasksUnrun) {
  // No worker at all: everything stays queued until the pool goes.
  Ledger ledger;
  {
    cat::ScalableThreadPool pool(0, 0);
    for (int i = 0; i < 5; ++i) pool.Run(new Task(&ledger, i));
    pool.Run(nullptr);  // accepted and skipped
    EXPECT_EQ(pool.GetNumberOfThreads(), 0);
    EXPECT_EQ(pool.GetNumberOfTasks(), 6);
  }
  EXPECT_EQ(ledger.ran.load(), 0);
  EXPECT_EQ(ledger.destroyed.load(), 5);
}

TEST(ScalableThreadPoolTest, DestroyingThePoolWaitsForTheRunningTask) {
  Ledger ledger;
  cat::Promise<bool> gate;
  auto* pool = new cat::ScalableThreadPool(1, 1);
  pool->Run(new Task(&ledger, 0, gate.GetFuture()));
  ASSERT_TRUE(WaitFor([&] { return CountsOf(*pool).active == 1; }, "worker busy"));
  int ran_when_destroyed = -1;
  std::thread destroyer([&] {
    delete pool;
    ran_when_destroyed = ledger.ran.load();
  });
  gate.Resolve(true);
  destroyer.join();
  EXPECT_EQ(ran_when_destroyed, 1);
  EXPECT_EQ(ledger.destroyed.load(), 1);
}

TEST(ScalableThreadPoolTest, TerminateAllEmptiesThePoolAndRunRegrowsIt) {
  Ledger ledger;
  cat::ScalableThreadPool pool(3, 3);
  EXPECT_TRUE(pool.TerminateAll());
  Counts none = CountsOf(pool);
  EXPECT_EQ(none.total, 0);
  EXPECT_EQ(none.dead, 0);
  pool.Run(new Task(&ledger, 1));
  EXPECT_EQ(pool.GetNumberOfThreads(), 1);
  ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == 1; }, "task after TerminateAll"));
}

TEST(ScalableThreadPoolTest, RunsTasksFromManyProducersWithoutLoss) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 500;
  Ledger ledger;
  {
    cat::ScalableThreadPool pool(3, 3);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; ++i) pool.Run(new Task(&ledger, p * kPerProducer + i));
      });
    }
    for (auto& t : producers) t.join();
    ASSERT_TRUE(WaitFor([&] { return ledger.destroyed.load() == kProducers * kPerProducer; },
                        "all tasks"));
    EXPECT_EQ(pool.GetNumberOfThreads(), 3);
  }
  EXPECT_EQ(ledger.ran.load(), kProducers * kPerProducer);
}

}  // namespace
