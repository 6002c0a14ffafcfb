// The event scheduler over the real pipeline framework, event loop and
// executors, with a small test pipeline: a pool over the real event tree,
// a handler that pulls one event and runs the test's work on it, and the
// test's worker context. The working tracker is the real one.
#include "client/core/event-scheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/core/testing/fake-worker-context.h"
#include "client/event-tree/event-tree.h"
#include "client/event/file-event.h"
#include "client/working-tracker.h"
#include "lib/duvu-framework/channel-pipeline.h"

namespace {

using larkspan::testing::FakeWorkerContext;
using std::chrono::milliseconds;

constexpr auto kCeiling = std::chrono::seconds(20);

// A task's file-event pool for the tests: the real event tree under the
// pool's lock, readable while it holds events.
class TestPool : public CustomEventChannel {
 public:
  explicit TestPool(uint64_t sess_id) : sess_id_(sess_id), tree_(sess_id) {}

  uint64_t sess_id() const { return sess_id_; }
  std::mutex& mutex() { return mu_; }
  void AddObserver(LKEvent::EventTreeObserver* observer) { tree_.AddObserver(observer); }

  // A local modify of `path`.
  void Push(const std::string& path) {
    std::lock_guard<std::mutex> guard(mu_);
    PushLocked(path);
  }
  // The same for a caller that holds mutex().
  void PushLocked(const std::string& path) {
    LKEvent::Event event(LKEvent::Event::EV_MODIFY, LKEvent::Event::SOURCE_LOCAL);
    event.SetPath(path);
    event.SetSessionId(sess_id_);
    event.SetFileType(LKEvent::Event::FTYPE_FILE);
    if (tree_.Push(event)) (void)ProduceReadable();
  }
  bool Pop(LKEvent::Event* event) {
    std::lock_guard<std::mutex> guard(mu_);
    if (tree_.Pop(*event)) {
      (void)ConsumeReadable(false);
      return true;
    }
    (void)ConsumeReadable(true);
    return false;
  }
  void Done(const LKEvent::Event& event) {
    std::lock_guard<std::mutex> guard(mu_);
    (void)tree_.Done(event);
  }

  // Events travel as tree events in these tests.
  int PushEvent(const EventHandle&) override { return -1; }
  int PullEvent(EventHandle&) override { return 0; }
  int DoneEvent(const EventHandle&) override { return 0; }
  int RedoEvent(const EventHandle&) override { return 0; }

 private:
  const uint64_t sess_id_;
  std::mutex mu_;
  LKEvent::EventTree tree_;  // guarded by mu_
};

// What the test pipeline does with each event it pulls; runs on an
// executor thread.
using Work = std::function<void(FakeWorkerContext& context, TestPool& pool, const LKEvent::Event& event)>;

class PullOneHandler : public Duvu::ChannelHandler {
 public:
  explicit PullOneHandler(const Work* work) : work_(work) {}
  void HandleRead(Duvu::ChannelHandlerContext& context) override {
    auto& worker = dynamic_cast<FakeWorkerContext&>(context);
    auto& pool = static_cast<TestPool&>(*context.GetChannel());
    LKEvent::Event event;
    if (!pool.Pop(&event)) return;
    FileModifyEvent file_event(event.GetPath());
    file_event.SetSession(pool.sess_id());
    worker.SetFields(FakeWorkerContext::Fields{.session_id = pool.sess_id(), .path = event.GetPath()});
    worker.SetEvent(EventHandle(file_event));
    worker.MarkFlagBound();
    (*work_)(worker, pool, event);
    pool.Done(event);
  }

 private:
  const Work* work_;  // the fixture's; outlives the scheduler
};

class TestPipelineFactory : public Duvu::ChannelPipelineFactory {
 public:
  explicit TestPipelineFactory(const Work* work) : work_(work) {}
  Duvu::ChannelPipeline* GetPipeline(EventLoop::EventChannel&) override {
    return new Duvu::ChannelPipeline(new PullOneHandler(work_));
  }

 private:
  const Work* work_;
};

class TestContextFactory : public Duvu::ChannelHandlerContextFactory {
 public:
  Duvu::ChannelHandlerContext* GetContext(EventLoop::EventChannel&) override { return new FakeWorkerContext(); }
};

class EventSchedulerTest : public ::testing::Test {
 protected:
  // Pools 1..file_pools as file-event pools, 101.. as syncer pools.
  void Build(unsigned worker_count, int file_pools, int syncer_pools) {
    for (int i = 1; i <= file_pools; ++i) file_pools_[i] = std::make_unique<TestPool>(i);
    for (int i = 1; i <= syncer_pools; ++i) syncer_pools_[i] = std::make_unique<TestPool>(100 + i);
    for (auto& entry : file_pools_) entry.second->AddObserver(&tracker_);
    EventScheduler::Hooks hooks;
    hooks.file_event_pool = [this](uint64_t id) { return Find(file_pools_, id); };
    hooks.syncer_event_pool = [this](uint64_t id) { return Find(syncer_pools_, id); };
    hooks.new_pipeline_factory = [this] { return new TestPipelineFactory(&work_); };
    hooks.new_context_factory = [] { return new TestContextFactory(); };
    hooks.register_scheduler = [this](EventScheduler* s) {
      if (s != nullptr) {
        tracker_.SetEventScheduler(s);
      } else {
        tracker_.ClearEventScheduler();
      }
    };
    scheduler_ = std::make_unique<EventScheduler>(worker_count, hooks);
    ASSERT_EQ(scheduler_->Run(), 0);
  }

  void TearDown() override {
    if (scheduler_ == nullptr) return;
    (void)scheduler_->Stop();
    (void)scheduler_->Join();
    scheduler_.reset();
  }

  static CustomEventChannel* Find(std::map<uint64_t, std::unique_ptr<TestPool>>& pools, uint64_t id) {
    auto it = pools.find(id);
    return it == pools.end() ? nullptr : it->second.get();
  }

  // Waits (under the ceiling) until `condition` holds, checked under mu_.
  bool WaitFor(const std::function<bool()>& condition) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kCeiling, condition);
  }

  Work work_;
  WorkingTracker tracker_;
  std::map<uint64_t, std::unique_ptr<TestPool>> file_pools_;
  std::map<uint64_t, std::unique_ptr<TestPool>> syncer_pools_;
  std::unique_ptr<EventScheduler> scheduler_;

  // State the work shares with the test.
  std::mutex mu_;
  std::condition_variable cv_;
};

TEST_F(EventSchedulerTest, WorkerCountBoundsFileEventsAndSyncerEventsUseTheBackgroundThreads) {
  constexpr int kFilePools = 5;
  constexpr int kSyncerPools = 4;
  constexpr int kEventsPerPool = 4;
  int running_file = 0, max_file = 0, running_syncer = 0, max_syncer = 0, done = 0;
  std::set<std::thread::id> file_threads, syncer_threads;
  work_ = [&](FakeWorkerContext& context, TestPool&, const LKEvent::Event&) {
    const bool is_syncer = context.GetSessionId() > 100;
    std::unique_lock<std::mutex> lock(mu_);
    int& running = is_syncer ? running_syncer : running_file;
    int& max = is_syncer ? max_syncer : max_file;
    (is_syncer ? syncer_threads : file_threads).insert(std::this_thread::get_id());
    ++running;
    if (running > max) max = running;
    cv_.notify_all();
    // Hold the worker until as many run as may run, so that a fourth
    // would show; the ceiling is short, as the bound is what is tested.
    cv_.wait_for(lock, milliseconds(300), [&] { return running >= 3; });
    --running;
    ++done;
    cv_.notify_all();
  };
  Build(3, kFilePools, kSyncerPools);
  for (auto& entry : file_pools_) {
    for (int e = 0; e < kEventsPerPool; ++e) entry.second->Push("/f" + std::to_string(e));
    ASSERT_EQ(scheduler_->AddSessionSyncProcess(entry.first), 0);
  }
  for (auto& entry : syncer_pools_) {
    for (int e = 0; e < kEventsPerPool; ++e) entry.second->Push("/s" + std::to_string(e));
    ASSERT_EQ(scheduler_->AddSessionBackgroundProcess(entry.first), 0);
  }
  ASSERT_TRUE(WaitFor([&] { return done == (kFilePools + kSyncerPools) * kEventsPerPool; }));

  std::lock_guard<std::mutex> guard(mu_);
  EXPECT_EQ(max_file, 3);
  EXPECT_LE(max_syncer, 3);
  EXPECT_LE(file_threads.size(), 3u);
  EXPECT_LE(syncer_threads.size(), 3u);
  for (const std::thread::id& id : syncer_threads) EXPECT_EQ(file_threads.count(id), 0u);
}

TEST_F(EventSchedulerTest, AddingTwiceAndRemovingAnUnknownPoolAreRefused) {
  work_ = [](FakeWorkerContext&, TestPool&, const LKEvent::Event&) {};
  Build(1, 1, 0);
  EXPECT_EQ(scheduler_->AddSessionSyncProcess(1), 0);
  EXPECT_EQ(scheduler_->AddSessionSyncProcess(1), -1);
  EXPECT_EQ(scheduler_->AddSessionSyncProcess(9), -1);       // no such task
  EXPECT_EQ(scheduler_->RemoveSessionBackgroundProcess(1), -1);  // no syncer pool
  EXPECT_EQ(scheduler_->RemoveSessionSyncProcess(1), 0);
  EXPECT_EQ(scheduler_->RemoveSessionSyncProcess(1), -1);
  EXPECT_EQ(scheduler_->AddSessionSyncProcess(1), 0);
}

// A worker that may not be aborted is running on /a and needs the pool's
// lock to finish. While the pool is being detached (waiting for it),
// another thread pushes a newer change of /a under the pool's lock; the
// tree marks the running event aborted and the working tracker calls
// AbortWorker, still under the pool's lock. Everything must finish.
TEST_F(EventSchedulerTest, DetachingWhileANewerChangeOfTheRunningPathIsPushedFinishes) {
  FakeWorkerContext* running = nullptr;
  bool released = false;
  work_ = [&](FakeWorkerContext& context, TestPool& pool, const LKEvent::Event&) {
    context.SetFields(FakeWorkerContext::Fields{.session_id = 1, .path = "/a", .is_abortable = false});
    {
      std::lock_guard<std::mutex> guard(mu_);
      running = &context;
    }
    cv_.notify_all();
    for (;;) {
      std::lock_guard<std::mutex> pool_guard(pool.mutex());
      std::lock_guard<std::mutex> guard(mu_);
      if (released) return;
    }
  };
  Build(3, 1, 0);
  TestPool& pool = *file_pools_[1];
  pool.Push("/a");
  ASSERT_EQ(scheduler_->AddSessionSyncProcess(1), 0);
  ASSERT_TRUE(WaitFor([&] { return running != nullptr; }));
  FakeWorkerContext* context = running;  // lives until the worker is released

  std::promise<int> removed;
  std::future<int> result = removed.get_future();
  std::thread remover([&] { removed.set_value(scheduler_->RemoveSessionSyncProcess(1)); });
  std::thread pusher([&] {
    // Once the removal has offered the worker to its filter, it waits for
    // the worker.
    const auto deadline = std::chrono::steady_clock::now() + kCeiling;
    while (context->OfferCount() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    std::lock_guard<std::mutex> pool_guard(pool.mutex());
    pool.PushLocked("/a");  // the tree aborts the running /a; the tracker calls AbortWorker
    std::lock_guard<std::mutex> guard(mu_);
    released = true;
  });
  if (result.wait_for(kCeiling) != std::future_status::ready) {
    ADD_FAILURE() << "detaching the pool deadlocked";
    std::_Exit(1);
  }
  EXPECT_EQ(result.get(), 0);
  pusher.join();
  remover.join();
  // The newer change waits in the detached pool.
  LKEvent::Event next;
  EXPECT_TRUE(pool.Pop(&next));
  EXPECT_EQ(next.GetPath(), "/a");
}

// Four workers wait on /a and /b of tasks 1 and 2; only task 1's /a is
// aborted, with the tracker's reason. The reports show every running one.
TEST_F(EventSchedulerTest, AbortWorkerReachesOnlyTheMatchingContext) {
  struct Outcome {
    bool aborted;
    int reason;
  };
  std::map<std::string, Outcome> outcomes;  // "task:path"
  int started = 0;
  work_ = [&](FakeWorkerContext& context, TestPool&, const LKEvent::Event& event) {
    {
      std::lock_guard<std::mutex> guard(mu_);
      ++started;
    }
    cv_.notify_all();
    const bool slept = context.Sleep(static_cast<int>(std::chrono::milliseconds(kCeiling).count()));
    std::lock_guard<std::mutex> guard(mu_);
    outcomes[std::to_string(context.GetSessionId()) + ":" + event.GetPath()] =
        Outcome{!slept && context.WasAborted(), context.AbortReason()};
    cv_.notify_all();
  };
  Build(4, 2, 0);
  for (auto& entry : file_pools_) {
    entry.second->Push("/a");
    entry.second->Push("/b");
  }
  // One pool runs one event at a time: /a of each first.
  ASSERT_EQ(scheduler_->AddSessionSyncProcess(1), 0);
  ASSERT_EQ(scheduler_->AddSessionSyncProcess(2), 0);
  ASSERT_TRUE(WaitFor([&] { return started == 2; }));

  const std::vector<cat::SharedPointer<WorkerStatus>> statuses = scheduler_->GetWorkingStatus();
  ASSERT_EQ(statuses.size(), 2u);
  std::set<uint64_t> reported;
  for (const auto& status : statuses) {
    ASSERT_TRUE(status);
    EXPECT_EQ(status->GetPath(), ustring("/a"));
    reported.insert(status->GetSessionId());
  }
  EXPECT_EQ(reported, (std::set<uint64_t>{1, 2}));

  AbortFilter filter;
  filter.SetSession(1);
  filter.SetPath("/a");
  filter.SetReason(AbortFilter::REASON_MODIFIED);
  scheduler_->AbortWorker(filter);
  ASSERT_TRUE(WaitFor([&] { return outcomes.count("1:/a") == 1 && started == 3; }));
  {
    std::lock_guard<std::mutex> guard(mu_);
    EXPECT_TRUE(outcomes["1:/a"].aborted);
    EXPECT_EQ(outcomes["1:/a"].reason, AbortFilter::REASON_MODIFIED);
    EXPECT_EQ(outcomes.count("2:/a"), 0u);  // still running
  }
  // Detaching the pools aborts the rest with the pause reason.
  ASSERT_EQ(scheduler_->RemoveSessionSyncProcess(1), 0);
  ASSERT_EQ(scheduler_->RemoveSessionSyncProcess(2), 0);
  std::lock_guard<std::mutex> guard(mu_);
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_EQ(outcomes["2:/a"].reason, AbortFilter::REASON_PAUSE);
  EXPECT_EQ(outcomes["1:/b"].reason, AbortFilter::REASON_PAUSE);
  EXPECT_TRUE(scheduler_->GetWorkingStatus().empty());
}

TEST_F(EventSchedulerTest, PausedSchedulerTakesNothingUntilResumed) {
  int handled = 0;
  work_ = [&](FakeWorkerContext&, TestPool&, const LKEvent::Event&) {
    std::lock_guard<std::mutex> guard(mu_);
    ++handled;
    cv_.notify_all();
  };
  Build(2, 1, 0);
  ASSERT_EQ(scheduler_->AddSessionSyncProcess(1), 0);
  file_pools_[1]->Push("/one");
  ASSERT_TRUE(WaitFor([&] { return handled == 1; }));

  Barrier paused;
  ASSERT_EQ(scheduler_->SetAbort(&paused), 0);
  ASSERT_EQ(scheduler_->Pause(), 0);
  paused.Wait();  // the next pass of the scheduler's loop: the loop is quit
  file_pools_[1]->Push("/two");
  {
    std::unique_lock<std::mutex> lock(mu_);
    // Absence: nothing may be handled while paused.
    EXPECT_FALSE(cv_.wait_for(lock, milliseconds(300), [&] { return handled == 2; }));
  }
  ASSERT_EQ(scheduler_->Resume(), 0);
  EXPECT_TRUE(WaitFor([&] { return handled == 2; }));
}

}  // namespace
