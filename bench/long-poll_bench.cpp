// The engine's long poll against the stand-in NAS over loopback TLS:
//   BM_UploadToQueuedPull  the time from a new file version at the stand-in
//                          to the pull event in the task's syncer pool, with
//                          the task's poll held (goal: well under 100 ms);
//                          each round also waits the poller's 3 s pause
//                          after a reply, which is not timed.
//   BM_IdleRequests        requests per idle hour of one connection: the
//                          stand-in answers each held poll after a short
//                          cap, the poller's pause between polls is
//                          measured, and the hour is reckoned with the real
//                          400-second hold (counter requests_per_idle_hour).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

#include "bench/standin.h"
#include "client/core/connection-manager.h"
#include "client/core/long-poll-manager.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/event/user-event.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchstandin::Standin;

constexpr uint64_t kConn = 1;
constexpr uint64_t kTask = 11;
constexpr uint64_t kView = 1;

size_t QueuedPulls() {
  size_t n = 0;
  for (const EventHandle& e : SyncerEventManager::GetInstance()->GetEventPool(kTask)->Snapshot()) {
    if (e.GetType() == EventSystem::EventTrait<PullEvent>::type_id) ++n;
  }
  return n;
}

template <typename Done>
bool WaitFor(Done done) {
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// A linked connection with one registered task on view 1; false on failure.
bool SetUpTask(Standin& standin) {
  ConnectionManager& manager = ConnectionManager::getInstance();
  manager.clear();
  SyncerEventManager::GetInstance()->Clear();
  if (manager.add(standin.Record(kConn), ProxyInfo(), TunnelInfo()) != 0) return false;
  // The first request finds the route.
  for (int i = 0; i < 2; ++i) {
    Connection conn;
    if (manager.get(kConn, conn) != 0) return false;
    if (benchstandin::QueryUser(conn) == 0) break;
    if (i == 1) return false;
  }
  Registry::Entry entry;
  entry.conn_id = kConn;
  entry.sess_id = kTask;
  entry.view_id = kView;
  entry.node_id = 1;
  entry.recursive = true;
  entry.remote_path = "/";
  entry.pause = false;
  entry.event_db = new FileEventDB;
  if (entry.event_db->initialize(ustring(standin.dir_ + "/task/db/event-db.sqlite")) != 0) return false;
  if (entry.event_db->setSyncId(0) != 0) return false;
  Registry::getInstance().Set(entry);
  return LongPollManager::GetInstance().Register(kConn, kTask, nullptr) == 0;
}

void TearDownTask() {
  (void)LongPollManager::GetInstance().RemoveAll();
  Registry::getInstance().Remove(kTask);
  SyncerEventManager::GetInstance()->Clear();
  ConnectionManager::getInstance().clear();
}

void BM_UploadToQueuedPull(benchmark::State& state) {
  Standin standin;
  if (!standin.ok_ || !SetUpTask(standin)) {
    state.SkipWithError("the stand-in or the task did not start");
    return;
  }
  nas::Storage& storage = standin.server_.storage();
  int n = 0;
  for (auto _ : state) {
    // The task has applied everything so far and its poll is held.
    uint64_t newest = 0;
    Registry::Entry entry;
    if (storage.NewestSyncId(kView, &newest) != 0 || !Registry::getInstance().Find(kTask, entry) ||
        entry.event_db->setSyncId(newest) != 0) {
      state.SkipWithError("storage or registry failed");
      break;
    }
    const size_t before = QueuedPulls();
    (void)LongPollManager::GetInstance().Subscribe(kConn, kTask);
    if (!WaitFor([&] {
          const auto c = standin.server_.counters().Get();
          return c.held_long_polls == 1 && c.last_long_poll["subscribe"].isArray() &&
                 c.last_long_poll["subscribe"].asArray().size() == 1 &&
                 c.last_long_poll["subscribe"][0]["sync_id"].asUInt64() == newest;
        })) {
      state.SkipWithError("the poll was not held");
      break;
    }
    const auto start = Clock::now();
    nas::FileVersion v;
    if (storage.PutVersion(kView, "f" + std::to_string(++n), "data", 0, &v) != 0 ||
        !WaitFor([&] { return QueuedPulls() == before + 1; })) {
      state.SkipWithError("no pull event came");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  TearDownTask();
}
BENCHMARK(BM_UploadToQueuedPull)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_IdleRequests(benchmark::State& state) {
  constexpr int kHoldCapMs = 200;
  Standin standin({{"faults.conf", "long_poll_hold_ms=" + std::to_string(kHoldCapMs) + "\n"}});
  if (!standin.ok_ || !SetUpTask(standin)) {
    state.SkipWithError("the stand-in or the task did not start");
    return;
  }
  (void)LongPollManager::GetInstance().Subscribe(kConn, kTask);
  auto polls = [&] { return standin.server_.counters().Get().requests["long_poll"]; };
  if (!WaitFor([&] { return polls() >= 2; })) {
    state.SkipWithError("no polls");
    TearDownTask();
    return;
  }
  double cycle_seconds = 0;
  for (auto _ : state) {
    const uint64_t first = polls();
    const auto start = Clock::now();
    if (!WaitFor([&] { return polls() >= first + 2; })) {
      state.SkipWithError("the poller stopped polling");
      break;
    }
    cycle_seconds = std::chrono::duration<double>(Clock::now() - start).count() / 2;
  }
  const double pause_seconds = cycle_seconds - kHoldCapMs / 1000.0;
  state.counters["pause_between_polls_s"] = pause_seconds;
  state.counters["requests_per_idle_hour"] =
      3600.0 / (static_cast<double>(LongPoller::kLongPollHoldSeconds) + pause_seconds);
  state.counters["pulls_while_idle"] = static_cast<double>(QueuedPulls());
  TearDownTask();
}
BENCHMARK(BM_IdleRequests)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
