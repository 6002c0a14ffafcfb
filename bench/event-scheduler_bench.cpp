// Events per second through the event scheduler: file-event pools of the
// real file-event manager, the real pipeline framework and executors, and
// a pipeline that pulls each event and reports it done at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bench/scheduler-pipeline.h"
#include "client/core/event-manager.h"
#include "client/core/event-scheduler.h"
#include "client/event/file-event.h"
#include "lib/duvu-framework/channel-handler-context.h"

namespace {

// Handlers add to this count while the benchmark's thread polls it, hence the atomic. It is not
// reset between passes or runs.
std::atomic<int64_t> g_handled{0};

class NoopHandler : public Duvu::ChannelHandler {
 public:
  void HandleRead(Duvu::ChannelHandlerContext& context) override {
    // The cast holds because the file-event hook hands out EventPool channels and the syncer hook
    // hands out none.
    auto& pool = static_cast<EventManager::EventPool&>(*context.GetChannel());
    EventHandle event;
    if (pool.PullEvent(event) == 0) return;
    (void)pool.DoneEvent(event);
    // Counted after DoneEvent, so a reached target means that the events were also reported done.
    // Relaxed order is enough for a plain tally.
    g_handled.fetch_add(1, std::memory_order_relaxed);
  }
};

void BM_EventsThroughScheduler(benchmark::State& state) {
  const int pools = static_cast<int>(state.range(0));
  constexpr int kEventsPerPool = 256;
  EventManager manager;
  EventScheduler::Hooks hooks;
  // The hook keeps a reference to manager, which is declared before the scheduler and so outlives
  // it.
  hooks.file_event_pool = [&manager](uint64_t id) -> CustomEventChannel* { return manager.GetEventPool(id); };
  hooks.syncer_event_pool = [](uint64_t) -> CustomEventChannel* { return nullptr; };
  hooks.new_pipeline_factory = [] { return new bench::OneHandlerPipelineFactory<NoopHandler>(); };
  hooks.new_context_factory = [] { return new bench::PlainContextFactory(); };
  EventScheduler scheduler(3, hooks);
  if (scheduler.Run() != 0) {
    state.SkipWithError("scheduler did not start");
    return;
  }
  for (int p = 1; p <= pools; ++p) (void)scheduler.AddSessionSyncProcess(p);
  for (auto _ : state) {
    // Read before the first push, because handlers may start counting while events are still being
    // added; a later reading would set a target beyond reach. Four pools add 1024 to the current
    // count.
    const int64_t target = g_handled.load() + int64_t{pools} * kEventsPerPool;
    for (int p = 1; p <= pools; ++p) {
      EventManager::EventPool* pool = manager.GetEventPool(p);
      for (int e = 0; e < kEventsPerPool; ++e) {
        FileModifyEvent event{ustring("/f" + std::to_string(e))};
        event.SetSession(p);
        event.SetFileType(SFT_REGULAR_FILE);
        (void)pool->PushEvent(EventHandle(event));
      }
    }
    while (g_handled.load() < target) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  state.SetItemsProcessed(state.iterations() * pools * kEventsPerPool);
  (void)scheduler.Stop();
  (void)scheduler.Join();
}
// Real time is used because the benchmark's thread mostly sleeps while other threads do the work,
// which its own CPU time would miss.
BENCHMARK(BM_EventsThroughScheduler)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace
