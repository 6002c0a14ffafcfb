// Events per second through the whole worker pipeline on the engine's
// scheduler with three workers: the dispatcher, the preliminary filter, a
// no-op main handler, the error policy and the notification handler over
// the real file-event pools, registry and file-status database. The second
// benchmark measures one task while every event of another task is redone
// (the goal: the same rate, since a redo waits in its pool, not on a
// worker).
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "client/core/testing/worker-pipeline-fixture.h"
#include "lib/file-status-db/file-status-db.h"
#include "lib/testing/temp-dir.h"

namespace {

using namespace larkspan::testing;

constexpr uint64_t kMeasuredTask = 900;
constexpr uint64_t kRedoneTask = 901;
constexpr int kEventsPerRound = 2000;
constexpr int kRedoneEvents = 300;

std::atomic<int64_t> g_handled{0};

class NoopHandler : public EventHandler {
 public:
  EventHandler* Clone() const override { return new NoopHandler(); }
  int Handle() override {
    g_handled.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
};

// Every event goes back to its pool to come again after the pause.
class AlwaysRedoHandler : public EventHandler {
 public:
  EventHandler* Clone() const override { return new AlwaysRedoHandler(); }
  int Handle() override {
    SetErrorAction(ACTION_REDO);
    return 0;
  }
};

EventHandler* BenchHandlers(const EventHandle& event, int build) {
  if (event.GetTypeGroup() != EventSystem::EventTrait<FileEvent>::type_id) {
    return NewMainHandler(event, build);
  }
  if (event.GetSession() == kRedoneTask) return new AlwaysRedoHandler();
  return new NoopHandler();
}

void RunPipeline(benchmark::State& state, bool with_redone_task) {
  TempDir dir("worker-pipeline-bench");
  (void)FileStatusDB::initialize(ustring(dir.path("file-status.sqlite")));
  AddTestConnection();
  ResumedTask measured(kMeasuredTask);
  ResumedTask redone(kRedoneTask);
  EventScheduler scheduler(3, WorkerPipelineHooks(BenchHandlers));
  if (scheduler.Run() != 0) {
    state.SkipWithError("scheduler did not start");
    return;
  }
  (void)scheduler.AddSessionSyncProcess(measured.id());
  if (with_redone_task) {
    (void)scheduler.AddSessionSyncProcess(redone.id());
    for (int i = 0; i < kRedoneEvents; ++i) {
      (void)redone.pool()->PushEvent(
          FileEventOf(new FileModifyEvent(ustring("/locked" + std::to_string(i))), redone.id(), false));
    }
  }

  int64_t round = 0;
  for (auto _ : state) {
    const int64_t start = g_handled.load();
    for (int i = 0; i < kEventsPerRound; ++i) {
      (void)measured.pool()->PushEvent(FileEventOf(
          new FileModifyEvent(ustring("/r" + std::to_string(round) + "-" + std::to_string(i))), measured.id(), false));
    }
    while (g_handled.load() - start < kEventsPerRound) std::this_thread::yield();
    ++round;
  }
  state.SetItemsProcessed(state.iterations() * kEventsPerRound);

  (void)scheduler.RemoveSessionSyncProcess(measured.id());
  if (with_redone_task) (void)scheduler.RemoveSessionSyncProcess(redone.id());
  (void)scheduler.Stop();
  (void)scheduler.Join();
  FileStatusDB::destroy();
}

void BM_FullChainNoopHandler(benchmark::State& state) { RunPipeline(state, false); }
void BM_OneTaskWhileAnotherIsAlwaysRedone(benchmark::State& state) { RunPipeline(state, true); }

BENCHMARK(BM_FullChainNoopHandler)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneTaskWhileAnotherIsAlwaysRedone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
