// A filter reload against many recorded filtered items: half of them are
// released (their extension leaves the black list) and pushed as uploads.
// Run at 5,000 and 50,000 items: the time should grow linearly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "client/core/event-manager.h"
#include "client/core/filter-db.h"
#include "client/core/filter-utils.h"
#include "client/core/syncer-event-manager.h"
#include "client/core/testing/registered-task.h"
#include "filter/black-list.h"
#include "lib/testing/file-bytes.h"
#include "lib/testing/temp-dir.h"

namespace {

void BM_ReplaceFilter(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  larkspan::testing::RegisteredTask task(71);
  larkspan::testing::TempDir dir("replace-filter-bench");
  FilterDB::getInstance().destroy();
  if (FilterDB::getInstance().initialize(ustring(dir.path("filter.sqlite"))) != 0) {
    state.SkipWithError("filter database");
    return;
  }
  Registry::Entry entry = task.entry();
  entry.black_list = new BlackList2;
  for (int i = 0; i < items; ++i) {
    FilteredEvent record;
    record.is_exist = true;
    record.filter_type = FilteredEvent::FILTERED_SELECTIVE_SYNC;
    record.path = ustring("/d" + std::to_string(i % 100) + "/f" + std::to_string(i) + (i % 2 ? ".tmp" : ".log"));
    record.name = FileEventDB::BaseName(record.path);
    record.file_type = FilteredEvent::FT_REGULAR_FILE;
    if (task.db().setFilteredEvent(record) != 0) {
      state.SkipWithError("record");
      return;
    }
  }
  const std::string list = dir.path("blacklist.filter");
  larkspan::testing::WriteFileBytes(list, "[Version]\nmajor = 1\nminor = 0\n[File]\nblack_ext = \"log\"\n");
  if (entry.black_list->Load(ustring(list)) != 0) {
    state.SkipWithError("black list");
    return;
  }
  for (auto _ : state) {
    if (state.range(1) == 0) {
      if (ReplaceFilter(entry, false) != 0) state.SkipWithError("ReplaceFilter");
    } else {
      // The read alone: the released items fetched page by page.
      SelectiveSyncInfo info;
      info.black_suffix.insert(FilterInfo{0, ustring(".log")});
      std::vector<FilteredEvent> released;
      if (task.db().getLocalFilteredEvent(FilteredEvent::FILTERED_SELECTIVE_SYNC, GetResumeConditions(info),
                                          released) != 0) {
        state.SkipWithError("read");
      }
      benchmark::DoNotOptimize(released.data());
    }
    state.PauseTiming();
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * items);
  FilterDB::getInstance().destroy();
}
// Second argument 1: only the paged read of the released items.
BENCHMARK(BM_ReplaceFilter)->Args({5000, 0})->Args({20000, 0})->Args({50000, 0})->Args({5000, 1})->Args({20000, 1})->Args({50000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
