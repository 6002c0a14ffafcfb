// Speed of the event tree: pushes and pops per second with many events in a
// flat tree (every file in the root folder) and in a deep one (six levels of
// folders), and the cost of a pop right after a push that ends the current
// scan, at 10,000 and 300,000 events. The per-operation time of the last
// must not grow with the number of events: a pop after a push must not
// rescan the tree from the root.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/event-tree/event-tree.h"

namespace {

using LKEvent::Event;
using LKEvent::EventTree;

std::string FlatPath(int64_t i) { return "/f" + std::to_string(i); }

std::string DeepPath(int64_t i) {
  std::string path;
  int64_t rest = i;
  for (int level = 0; level < 5; ++level) {
    path += "/d" + std::to_string(rest % 8);
    rest /= 8;
  }
  return path + "/f" + std::to_string(i);
}

Event Modify(const std::string& path) {
  Event event(Event::EV_MODIFY, Event::SOURCE_LOCAL);
  event.SetPath(path);
  event.SetFileType(Event::FTYPE_FILE);
  return event;
}

template <std::string (*PathOf)(int64_t)>
void BM_PushAllThenPopAll(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<Event> events;
  events.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) events.push_back(Modify(PathOf(i)));
  for (auto _ : state) {
    EventTree tree(1);
    for (const Event& event : events) tree.Push(event);
    Event out;
    while (tree.Pop(out)) tree.Done(out);
    benchmark::DoNotOptimize(tree.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
}

// `n` events wait and half of them are being processed; each iteration
// pushes a new one, pops the next and completes it.
template <std::string (*PathOf)(int64_t)>
void BM_PopAfterPush(benchmark::State& state) {
  const int64_t n = state.range(0);
  EventTree tree(1);
  for (int64_t i = 0; i < n; ++i) tree.Push(Modify(PathOf(i)));
  Event out;
  for (int64_t i = 0; i < n / 2; ++i) tree.Pop(out);
  int64_t next = n;
  for (auto _ : state) {
    tree.Push(Modify(PathOf(next++)));
    if (tree.Pop(out)) tree.Done(out);
  }
  state.SetItemsProcessed(state.iterations() * 3);
}

BENCHMARK(BM_PushAllThenPopAll<FlatPath>)->Name("PushAllThenPopAll/flat")->Arg(10000)->Arg(300000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushAllThenPopAll<DeepPath>)->Name("PushAllThenPopAll/deep")->Arg(10000)->Arg(300000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PopAfterPush<FlatPath>)->Name("PopAfterPush/flat")->Arg(10000)->Arg(300000);
BENCHMARK(BM_PopAfterPush<DeepPath>)->Name("PopAfterPush/deep")->Arg(10000)->Arg(300000);

}  // namespace
