// A group change on a task of many server rows: every row is pushed again
// as a server file event (read page by page), then the pool is drained as
// the workers would. Reports the time of the pass and of the drain, and
// the peak resident memory of the pass over what the process held before
// (aim: well under 300 MiB at 200,000 rows).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>

#include "client/core/event-manager.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "client/core/user-privilege-store.h"
#include "lib/platform/child-process.h"

namespace {

// A /proc/self/status value in KiB ("VmHWM", "VmRSS"); 0 when unreadable.
long StatusKiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

// Lets the peak resident size start again from the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

PObject Groups(std::initializer_list<uint64_t> ids) {
  PObject::array_type list;
  for (uint64_t id : ids) list.push_back(PObject(id));
  PObject value;
  value = list;
  return value;
}

void BM_GroupChangeRepush(benchmark::State& state) {
  const int64_t rows = state.range(0);
  larkspan::testing::RegisteredTask task(93);
  const std::string sql =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows - 1) +
      ") INSERT INTO event_table (fileType, isExist, syncID, maxSyncID, fileSize, fileModTime, localFileModTime, "
      "fileCheckSum, path, serverAclAttribute) SELECT 0, 1, 10, 10, 4096, 1700000000, 1700000000, "
      "'0123456789abcdef0123456789abcdef', '/folder' || (i % 200) || '/file-' || i || '.dat', 'rule' FROM n;";
  platform::ProgramResult r;
  if (platform::RunProgram({"sqlite3", task.db_file(), sql}, "", &r) != 0 || r.exit_code != 0) {
    state.SkipWithError("sqlite3 could not fill the event table");
    return;
  }
  const Registry::Entry& entry = task.entry();
  EventManager& events = EventManager::getInstance();
  double pass_ms = 0, drain_ms = 0, peak_mib = 0;
  bool first = true;
  for (auto _ : state) {
    state.PauseTiming();
    events.Clear();
    (void)task.db().updateConfigStrByKey("group", first ? "1 100 " : "2 100 101 ");
    const PObject next = first ? Groups({100, 101}) : Groups({100});
    first = !first;
    const long base_kib = StatusKiB("VmRSS");
    ResetPeak();
    state.ResumeTiming();

    const auto t0 = std::chrono::steady_clock::now();
    if (!UserPrivilegeStore::StoreGroupSet(entry, next)) state.SkipWithError("no privilege pass");
    const auto t1 = std::chrono::steady_clock::now();
    EventManager::EventPool* pool = events.GetEventPool(entry.sess_id);
    int64_t drained = 0;
    // A folder's event holds back those below it until it is done.
    for (int64_t before = -1; before != drained;) {
      before = drained;
      EventHandle event;
      while (pool->PullEvent(event) == 1) {
        (void)pool->DoneEvent(event);
        ++drained;
      }
    }
    const auto t2 = std::chrono::steady_clock::now();

    state.PauseTiming();
    if (drained < rows) state.SkipWithError("not every row came back");
    pass_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    drain_ms = std::chrono::duration<double, std::milli>(t2 - t1).count();
    peak_mib = static_cast<double>(StatusKiB("VmHWM") - base_kib) / 1024.0;
    state.ResumeTiming();
  }
  state.counters["pass_ms"] = pass_ms;
  state.counters["drain_ms"] = drain_ms;
  state.counters["peak_over_base_MiB"] = peak_mib;
  state.counters["peak_MiB"] = static_cast<double>(StatusKiB("VmHWM")) / 1024.0;
  state.SetItemsProcessed(state.iterations() * rows);
  events.Clear();
}
BENCHMARK(BM_GroupChangeRepush)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
