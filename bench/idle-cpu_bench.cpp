// CPU time of an idle engine: the event scheduler and its file-event pools
// running for a fixed wall time with nothing to do, once with no task and
// once with one task whose pool holds an event held back for a shadow copy
// that never comes (no shadow-copy service). The goal is near zero: an idle
// pool must not wake a worker.
//
// The wall time is short by default; `--idle_seconds=60` gives the long
// run. Counters: cpu_ms (user + system time of the process over the run)
// and pulls (handler calls, each a wake-up of a worker).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "bench/scheduler-pipeline.h"
#include "client/core/event-manager.h"
#include "client/core/event-scheduler.h"
#include "client/event/file-event.h"
#include "lib/duvu-framework/channel-handler-context.h"

namespace {

int g_idle_seconds = 3;
std::atomic<int64_t> g_pulls{0};

int64_t ProcessCpuMs() {
  rusage usage{};
  (void)getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return int64_t{t.tv_sec} * 1000 + t.tv_usec / 1000; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Pulls when woken and reports what it got done at once.
class PullHandler : public Duvu::ChannelHandler {
 public:
  void HandleRead(Duvu::ChannelHandlerContext& context) override {
    g_pulls.fetch_add(1, std::memory_order_relaxed);
    auto& pool = static_cast<EventManager::EventPool&>(*context.GetChannel());
    EventHandle event;
    if (pool.PullEvent(event) == 0) return;
    (void)pool.DoneEvent(event);
  }
};

// range(0): 0 no task, 1 one task with one held event.
void BM_IdleCpu(benchmark::State& state) {
  const bool with_held_event = state.range(0) != 0;
  constexpr uint64_t kTask = 1;
  EventManager manager;
  EventScheduler::Hooks hooks;
  hooks.file_event_pool = [&manager](uint64_t id) -> CustomEventChannel* { return manager.GetEventPool(id); };
  hooks.syncer_event_pool = [](uint64_t) -> CustomEventChannel* { return nullptr; };
  hooks.new_pipeline_factory = [] { return new bench::OneHandlerPipelineFactory<PullHandler>(); };
  hooks.new_context_factory = [] { return new bench::PlainContextFactory(); };
  EventScheduler scheduler(3, hooks);
  if (scheduler.Run() != 0) {
    state.SkipWithError("scheduler did not start");
    return;
  }
  if (with_held_event) {
    (void)scheduler.AddSessionSyncProcess(kTask);
    FileModifyEvent event{ustring("/held")};
    event.SetSession(kTask);
    event.SetFileType(SFT_REGULAR_FILE);
    event.SetSource(EventBase::SOURCE_LOCAL);
    event.SetSnapShot(true);
    if (manager.GetEventPool(kTask)->PushEvent(EventHandle(event)) != 1) {
      state.SkipWithError("held event refused");
      return;
    }
  }
  int64_t cpu_ms = 0;
  int64_t pulls = 0;
  for (auto _ : state) {
    const int64_t pulls_before = g_pulls.load();
    const int64_t cpu_before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(g_idle_seconds));
    cpu_ms += ProcessCpuMs() - cpu_before;
    pulls += g_pulls.load() - pulls_before;
  }
  state.counters["cpu_ms"] = static_cast<double>(cpu_ms);
  state.counters["pulls"] = static_cast<double>(pulls);
  state.counters["wall_s"] = g_idle_seconds;
  (void)scheduler.Stop();
  (void)scheduler.Join();
}
BENCHMARK(BM_IdleCpu)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kFlag = "--idle_seconds=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, std::strlen(kFlag)) == 0) {
      const int seconds = std::atoi(argv[i] + std::strlen(kFlag));
      if (seconds > 0) g_idle_seconds = seconds;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
