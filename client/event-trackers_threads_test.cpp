// Two tasks under load: pushers keep changing a few paths of each task
// while the scheduler's workers handle them (a newer change of a running
// path aborts its worker through the working tracker) and the command
// thread detaches and attaches one task's pool. Run under ThreadSanitizer;
// at the end every pool is empty and every count is 0.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/event-scheduler.h"
#include "client/core/settings.h"
#include "client/core/testing/fake-worker-context.h"
#include "client/core/testing/registered-task.h"
#include "client/core/testing/ui-port.h"
#include "client/event-trackers.h"
#include "client/event/file-event.h"
#include "client/testing/engine-harness.h"
#include "lib/duvu-framework/channel-pipeline.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineHarness;
using larkspan::testing::FakeWorkerContext;
using larkspan::testing::RegisteredTask;
using larkspan::testing::TempDir;

constexpr auto kCeiling = std::chrono::seconds(60);

struct Totals {
  std::atomic<int> handled{0};
  std::atomic<int> aborted{0};
};

// Pulls one event from the file-event pool, works on it for a few
// milliseconds (ending early when aborted) and reports it done.
class HandleOne : public Duvu::ChannelHandler {
 public:
  explicit HandleOne(Totals* totals) : totals_(totals) {}
  void HandleRead(Duvu::ChannelHandlerContext& context) override {
    auto& worker = dynamic_cast<FakeWorkerContext&>(context);
    auto& pool = static_cast<EventManager::EventPool&>(*context.GetChannel());
    EventHandle event;
    if (pool.PullEvent(event) == 0) return;
    const auto& file_event = static_cast<const FileEvent&>(*event.Get());
    worker.SetFields(FakeWorkerContext::Fields{.session_id = event.GetSession(), .path = file_event.GetPath()});
    worker.SetEvent(event);
    worker.MarkFlagBound();
    if (!worker.Sleep(3 * Duvu::ChannelHandlerContext::kSleepStepMs)) totals_->aborted.fetch_add(1);
    (void)pool.DoneEvent(event);
    totals_->handled.fetch_add(1);
  }

 private:
  Totals* totals_;
};

class HandleOneFactory : public Duvu::ChannelPipelineFactory {
 public:
  explicit HandleOneFactory(Totals* totals) : totals_(totals) {}
  Duvu::ChannelPipeline* GetPipeline(EventLoop::EventChannel&) override {
    return new Duvu::ChannelPipeline(new HandleOne(totals_));
  }

 private:
  Totals* totals_;
};

class FakeContextFactory : public Duvu::ChannelHandlerContextFactory {
 public:
  Duvu::ChannelHandlerContext* GetContext(EventLoop::EventChannel&) override { return new FakeWorkerContext(); }
};

EventHandle LocalModify(uint64_t sess_id, const std::string& path) {
  FileModifyEvent event{ustring(path)};
  event.SetSession(sess_id);
  event.SetFileType(SFT_REGULAR_FILE);
  return EventHandle(event);
}

TEST(EventTrackersThreadsTest, PushesDonesAbortsAndDetachesOfTwoTasksEndWithEveryCountAtZero) {
  TempDir dir("trackers-stress");
  EngineHarness gui(dir.path());
  const int port = gui.StartGui();
  ASSERT_GT(port, 0);
  ASSERT_EQ(larkspan::testing::UseUiPort(dir.path("ui.conf"), port), 0);
  ASSERT_EQ(FileStatusDB::initialize(ustring(dir.path("file-status.sqlite"))), 0);
  RegisteredTask task_a(7);
  RegisteredTask task_b(8);
  const uint64_t kTasks[] = {7, 8};

  Totals totals;
  EventManager manager;
  auto owned = std::make_unique<EventTrackers>();
  EventTrackers* trackers = owned.get();
  manager.SetTrackers(std::move(owned));
  EventScheduler::Hooks hooks;
  hooks.file_event_pool = [&manager](uint64_t id) -> CustomEventChannel* { return manager.GetEventPool(id); };
  hooks.syncer_event_pool = [](uint64_t) -> CustomEventChannel* { return nullptr; };
  hooks.new_pipeline_factory = [&totals] { return new HandleOneFactory(&totals); };
  hooks.new_context_factory = [] { return new FakeContextFactory(); };
  hooks.register_scheduler = [&manager](EventScheduler* s) { manager.SetEventScheduler(s); };
  {
    EventScheduler scheduler(3, hooks);
    ASSERT_EQ(scheduler.Run(), 0);
    for (uint64_t id : kTasks) ASSERT_EQ(scheduler.AddSessionSyncProcess(id), 0);

    constexpr int kPushesPerThread = 400;
    constexpr int kPaths = 6;
    std::vector<std::thread> pushers;
    for (uint64_t id : kTasks) {
      for (int t = 0; t < 2; ++t) {
        pushers.emplace_back([&manager, id, t] {
          for (int i = 0; i < kPushesPerThread; ++i) {
            (void)manager.PushEvent(LocalModify(id, "/d" + std::to_string(t) + "/f" + std::to_string(i % kPaths)));
            if (i % 16 == 0) std::this_thread::yield();
          }
        });
      }
    }
    // The command thread detaches and attaches task 8 meanwhile.
    for (int round = 0; round < 5; ++round) {
      ASSERT_EQ(scheduler.RemoveSessionSyncProcess(8), 0);
      ASSERT_EQ(scheduler.AddSessionSyncProcess(8), 0);
      (void)scheduler.GetWorkingStatus();
    }
    for (std::thread& pusher : pushers) pusher.join();

    const auto deadline = std::chrono::steady_clock::now() + kCeiling;
    // On a loaded machine the pushers may all finish before a worker takes
    // its first event, and then no change lands on a running path: go on
    // changing one path until a worker on it has been aborted.
    while (totals.aborted.load() == 0 && std::chrono::steady_clock::now() < deadline) {
      (void)manager.PushEvent(LocalModify(7, "/d0/f0"));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto drained = [&] {
      return manager.GetTotalEventCount(7) == 0 && manager.GetTotalEventCount(8) == 0;
    };
    while (!drained() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(drained());
    (void)scheduler.Stop();
    (void)scheduler.Join();
  }
  for (uint64_t id : kTasks) EXPECT_EQ(manager.GetSyncingPathCount(id), 0) << id;
  EXPECT_GT(totals.handled.load(), 0);
  EXPECT_GT(totals.aborted.load(), 0);
  trackers->file_status().WaitIdle();
  manager.Clear();
  FileStatusDB::destroy();
}

}  // namespace
