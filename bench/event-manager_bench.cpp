// Speed of a file-event pool at its capacity: local events pushed, pulled
// and reported done per second while the pool holds 320,000 events (the
// flood guard's limit), directly on the pool and through the manager (with
// its registry look-up per push), and the heap memory that one waiting
// event takes (tree node, tree event and the channel's count together).
#include <malloc.h>

#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "client/core/event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/event/file-event.h"

namespace {

constexpr uint64_t kTask = 77;
constexpr int64_t kFull = static_cast<int64_t>(EventManager::kPoolCapacity);

// 320 folders of 1,000 files, as a large copy into a watched folder gives.
std::string PathOf(int64_t i) { return "/d" + std::to_string(i / 1000) + "/f" + std::to_string(i % 1000); }

EventHandle Local(int64_t i) {
  auto* event = new FileModifyEvent(ustring(PathOf(i)));
  event->SetSession(kTask);
  event->SetFileType(SFT_REGULAR_FILE);
  event->SetSource(EventBase::SOURCE_LOCAL);
  return EventHandle(event);
}

void Fill(EventManager::EventPool& pool, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    if (pool.PushEvent(Local(i)) != 1) abort();
  }
}

// One pull and done, then one push of a new path: the pool stays full.
void BM_PullDonePushAtCapacity(benchmark::State& state) {
  EventManager::EventPool pool(kTask, EventManager::kPoolCapacity);
  Fill(pool, kFull);
  int64_t next = kFull;
  for (auto _ : state) {
    EventHandle out;
    if (pool.PullEvent(out) != 1) {
      // The tree's scan ran dry; the next pull starts a new one.
      if (pool.PullEvent(out) != 1) abort();
    }
    if (pool.DoneEvent(out) != 1) abort();
    if (pool.PushEvent(Local(next++)) != 1) abort();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["pool_events"] = static_cast<double>(pool.GetSize());
}
BENCHMARK(BM_PullDonePushAtCapacity)->Unit(benchmark::kMicrosecond);

// The same through the manager: each push looks the task up in the
// registry under the manager's mutex.
void BM_ManagerPushAtCapacity(benchmark::State& state) {
  larkspan::testing::RegisteredTask task(kTask);
  EventManager manager;
  EventManager::EventPool* pool = manager.GetEventPool(kTask);
  Fill(*pool, kFull);
  int64_t next = kFull;
  for (auto _ : state) {
    EventHandle out;
    if (pool->PullEvent(out) != 1 && pool->PullEvent(out) != 1) abort();
    if (pool->DoneEvent(out) != 1) abort();
    if (!manager.PushEvent(Local(next++))) abort();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ManagerPushAtCapacity)->Unit(benchmark::kMicrosecond);

// A push refused by the flood guard costs little: no conversion, no count.
void BM_RefusedLocalPushAtCapacity(benchmark::State& state) {
  EventManager::EventPool pool(kTask, EventManager::kPoolCapacity);
  Fill(pool, kFull);
  const EventHandle extra = Local(kFull + 1);
  for (auto _ : state) benchmark::DoNotOptimize(pool.PushEvent(extra));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RefusedLocalPushAtCapacity);

void BM_FillToCapacityMemoryPerEvent(benchmark::State& state) {
  for (auto _ : state) {
    const size_t before = mallinfo2().uordblks;
    auto pool = std::make_unique<EventManager::EventPool>(kTask, EventManager::kPoolCapacity);
    Fill(*pool, kFull);
    const size_t after = mallinfo2().uordblks;
    state.counters["bytes_per_event"] = static_cast<double>(after - before) / static_cast<double>(kFull);
    state.PauseTiming();
    pool.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFull);
}
BENCHMARK(BM_FillToCapacityMemoryPerEvent)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
