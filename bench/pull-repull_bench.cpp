// A page pulled again after a restart: the stand-in NAS answers one
// "pull_event" page of 10,000 records whose changes the task's event
// database already holds, and the pull-event handler drops every one after
// its database lookup. Each iteration is one whole pull through the real
// pipeline (dispatcher, handler, error policy) on the calling thread:
// request over TLS on loopback, the refresh of the reply's user values and
// the 10,000 decisions. Aim: over 10,000 records per second, no file event
// pushed and no byte of file content sent.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/standin.h"
#include "client/core/connection-manager.h"
#include "client/core/event-manager.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event-generator.h"

namespace {

using namespace larkspan::testing;

constexpr int kRecords = 10000;
constexpr uint64_t kTask = 4210;
constexpr uint64_t kView = 1;

struct RepullTask {
  RepullTask() : standin({{"faults.conf", "pull_page_size=" + std::to_string(kRecords) + "\n"}}), task(kTask) {
    std::vector<std::string> folders;
    for (int i = 0; i < kRecords; ++i) folders.push_back("dir" + std::to_string(i));
    ok = standin.ok_ && standin.server_.storage().MakeFolders(kView, folders) == 0;
    ConnectionManager& manager = ConnectionManager::getInstance();
    manager.clear();
    ok = ok && manager.add(standin.Record(kConnId), ProxyInfo(), TunnelInfo()) == 0;
    // The first request finds the route.
    for (int i = 0; ok && i < 2; ++i) {
      Connection conn;
      ok = manager.get(kConnId, conn) == 0;
      if (ok && benchstandin::QueryUser(conn) == 0) break;
      if (i == 1) ok = false;
    }
    task.EditEntry([](Registry::Entry& e) {
      e.view_id = kView;
      e.remote_path = "/";
      e.working_dir = e.local_path + "/" + EventContext::WORKING_DIRECTORY;
    });
    // Every change of the page is applied already.
    std::vector<nas::FileVersion> live;
    ok = ok && standin.server_.storage().ListLatest(kView, "", false, &live) == 0;
    for (const nas::FileVersion& v : live) {
      DBFileInfo row;
      row.path = ustring("/" + v.path);
      row.fileType = DBFileInfo::FT_DIRECTORY;
      row.syncID = row.maxSyncID = v.sync_id;
      ok = ok && task.db().setEventInfo(row) == 0;
    }
    SyncerEventManager::EventPool* pool = SyncerEventManager::GetInstance()->GetEventPool(kTask);
    while (pool->GetScanCount() > 0) pool->DecScanCount();
  }

  // One pull from sync id 0, as after a restart; the follow-up pull it
  // queues is taken out again. The number of file events it pushed.
  size_t PullOnce() {
    SyncerEventManager::EventPool* pool = SyncerEventManager::GetInstance()->GetEventPool(kTask);
    IssueSyncerPullEvent(kTask, 0, false, false);
    (void)RunOnce(pool);
    EventHandle next;
    while (!pool->IsEmpty() && pool->PullEvent(next) == 1 && next) {
      next.AttachEventChannel(pool);
      (void)pool->DoneEvent(next);
    }
    return EventManager::getInstance().GetServerEventCount(kTask);
  }

  benchstandin::Standin standin;
  ResumedTask task;
  bool ok = false;
};

void BM_RepulledPageOfAppliedRecords(benchmark::State& state) {
  RepullTask repull;
  if (!repull.ok) {
    state.SkipWithError("stand-in or task set-up failed");
    return;
  }
  size_t pushed = 0;
  for (auto _ : state) pushed += repull.PullOnce();
  const nas::ServerCounters::Snapshot counts = repull.standin.server_.counters().Get();
  state.SetItemsProcessed(state.iterations() * kRecords);
  state.counters["records_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kRecords), benchmark::Counter::kIsRate);
  state.counters["events_pushed"] = static_cast<double>(pushed);
  uint64_t file_bytes = 0;
  for (const auto& [action, n] : counts.file_bytes_by_action) file_bytes += n;
  state.counters["file_bytes_sent"] = static_cast<double>(file_bytes);
}
BENCHMARK(BM_RepulledPageOfAppliedRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
