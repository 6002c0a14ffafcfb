// Speed of the engine's status command, answered on the command thread as
// larkspan-ui asks for it once a second: round trips of "get_status"
// through LarkspanApp (p50 and p99 in microseconds) while a linked engine's
// file-event pool holds 100,000 waiting events, and the time of "link" and
// of "unlink" (five tasks started, stopped and joined, environment made and
// torn down). The goal for get_status is a p99 under 10 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/larkspan-app.h"
#include "client/core/settings.h"
#include "client/core/testing/registered-task.h"
#include "client/event/file-event.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

// The registered task, the event pool and every pushed event's session carry this one id, so they
// all refer to the same task.
constexpr uint64_t kTask = 77;
constexpr int64_t kWaitingEvents = 100000;
constexpr char kSystemFilter[] = "[File]\nblack_name = \"Thumbs.db\"\n";

PObject Action(const char* action) {
  PObject request;
  request["action"] = action;
  return request;
}

// The settings of a linkable engine, every file in `dir`.
void Configure(const larkspan::testing::TempDir& dir) {
  const std::string d = dir.path();
  larkspan::testing::WriteFileBytes(d + "/system.filter", kSystemFilter);
  larkspan::testing::WriteFileBytes(d + "/system.filter-v4150", kSystemFilter);
  // The pieces join into four key=value lines, each ended by a newline. Both database paths and
  // the filter path lie in this benchmark's own folder.
  larkspan::testing::WriteFileBytes(d + "/client.conf", "fstat_db_path=" + d + "/fstat.sqlite\nfilter_db_path=" + d +
                                                            "/filter.sqlite\nsystem_filter_path=" + d +
                                                            "/system.filter\nworker_count=3\n");
  // Settings is one object for the whole process, so this load must come before the app is made. A
  // failed load ends the run, since timings with other settings would mean nothing.
  if (Settings::getInstance().loadConfigSettings(ustring(d + "/client.conf")) != 0) std::abort();
}

// Takes the samples by value, so sorting leaves the caller's vector in the order measured. An
// empty set gives 0.
double Percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // The index is fraction times count, rounded down: 2000 samples at 0.99 give index 1980. At 1.0
  // the product equals the count, one past the end, so the clamp picks the last and largest
  // sample.
  return samples[std::min(samples.size() - 1, static_cast<size_t>(fraction * samples.size()))];
}

double MicrosSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_GetStatusWithWaitingEvents(benchmark::State& state) {
  larkspan::testing::TempDir dir("engine-status-bench");
  Configure(dir);
  LarkspanApp app;
  if (app.run() != 0) std::abort();
  PObject reply;
  // A command can return 0 and still carry an "error" member in its reply, so both are checked
  // before the engine counts as linked.
  if (app.send_message(Action("link"), reply) != 0 || reply.hasMember("error")) std::abort();
  {
    // The inner scope ends the task's registration before "unlink" is sent and the app is killed.
    larkspan::testing::RegisteredTask task(kTask);
    EventManager::EventPool* pool = EventManager::getInstance().GetEventPool(kTask);
    for (int64_t i = 0; i < kWaitingEvents; ++i) {
      // Dividing and taking the remainder by 1000 gives every event its own path: i = 1234 becomes
      // /d1/f234, and 100,000 events fill 100 folders.
      auto* event = new FileModifyEvent(ustring("/d" + std::to_string(i / 1000) + "/f" + std::to_string(i % 1000)));
      event->SetSession(kTask);
      event->SetFileType(SFT_REGULAR_FILE);
      event->SetSource(EventBase::SOURCE_LOCAL);
      // Any result but 1 stops the run, so the waiting_events counter matches what was really
      // pushed.
      if (pool->PushEvent(EventHandle(event)) != 1) std::abort();
    }
    std::vector<double> micros;
    // Built once ahead of the loop, so the samples hold the round trip without the making of the
    // request.
    const PObject request = Action("get_status");
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      PObject status;
      (void)app.send_message(request, status);
      // The sample is taken before it is stored, so the vector's growth stays out of p50 and p99,
      // though the benchmark's own time includes it.
      micros.push_back(MicrosSince(start));
      benchmark::DoNotOptimize(status);
    }
    state.counters["p50_us"] = Percentile(micros, 0.50);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["waiting_events"] = static_cast<double>(kWaitingEvents);
  }
  (void)app.send_message(Action("unlink"));
  app.kill();
}
// The fixed 2000 iterations leave 19 samples above the one reported as p99; a much shorter run
// would make it little more than the maximum.
BENCHMARK(BM_GetStatusWithWaitingEvents)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_LinkThenUnlink(benchmark::State& state) {
  larkspan::testing::TempDir dir("engine-link-bench");
  Configure(dir);
  LarkspanApp app;
  if (app.run() != 0) std::abort();
  std::vector<double> link_us;
  std::vector<double> unlink_us;
  // Every pass ends unlinked, so the next "link" starts from the same state. The benchmark's own
  // time covers the pair, and the counters split it.
  for (auto _ : state) {
    PObject reply;
    auto start = std::chrono::steady_clock::now();
    if (app.send_message(Action("link"), reply) != 0 || reply.hasMember("error")) std::abort();
    link_us.push_back(MicrosSince(start));
    start = std::chrono::steady_clock::now();
    (void)app.send_message(Action("unlink"));
    unlink_us.push_back(MicrosSince(start));
  }
  state.counters["link_p50_us"] = Percentile(link_us, 0.50);
  state.counters["unlink_p50_us"] = Percentile(unlink_us, 0.50);
  state.counters["unlink_max_us"] = Percentile(unlink_us, 1.0);
  app.kill();
}
// With 20 samples the median is index 10, the eleventh smallest.
BENCHMARK(BM_LinkThenUnlink)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
