// A folder of many files removed (`rm -rf`) or moved (`mv`) in a backed-up
// task, end to end: the real engine program and the real stand-in NAS
// program (EngineE2E). Measured (manual time): from the change until the
// stand-in has counted the request that carries it and the task shows
// "uptodate" again; the requests the stand-in counted for it ("rename",
// "remove", "upload", all) as counters. The export is then compared with
// the folder (`diff -r`, not timed: exporting 10,000 files takes longer
// than the change). The goal: the `mv` is one request, the `rm -rf` one
// removal of the folder.
// Arguments: the file count, then 0 for `mv`, 1 for `rm -rf`.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/testing/temp-dir.h"

namespace {

using larkspan::testing::EngineE2E;

constexpr uint64_t kTask = 11;

uint64_t AllRequests(const EngineE2E& e2e) {
  uint64_t all = 0;
  for (const auto& [key, value] : e2e.Counters()) {
    if (key.rfind("requests.", 0) == 0 && key.find('.', 9) == std::string::npos) all += std::stoull(value);
  }
  return all;
}

void BM_FolderOfManyFiles(benchmark::State& state) {
  const int64_t files = state.range(0);
  const bool remove = state.range(1) == 1;
  larkspan::testing::TempDir dir("removal-e2e-bench");
  EngineE2E e2e(dir.path());
  if (!e2e.StartNas() || !e2e.StartEngine() || !e2e.LinkConnection(1).empty() ||
      !e2e.AddTask(kTask, 1, "bench").empty() || !e2e.Resume(kTask).empty()) {
    state.SkipWithError("the engine or the stand-in did not start");
    return;
  }
  double requests = 0, renames = 0, removes = 0, uploads = 0;
  int round = 0;
  for (auto _ : state) {
    const std::string folder = "big" + std::to_string(round++);
    const std::string make = "mkdir " + folder + " && cd " + folder + " && i=0; while [ $i -lt " +
                             std::to_string(files) + " ]; do printf $i > f$i.txt; i=$((i+1)); done";
    const uint64_t uploaded = e2e.Counter("requests.upload");
    if (e2e.Shell("bench", make).exit_code != 0 || !e2e.WaitIdle(kTask, 1800000) ||
        e2e.Counter("requests.upload") < uploaded + static_cast<uint64_t>(files)) {
      state.SkipWithError("the folder was not backed up");
      return;
    }
    const uint64_t all_before = AllRequests(e2e);
    const uint64_t rename_before = e2e.Counter("requests.rename");
    const uint64_t remove_before = e2e.Counter("requests.remove");
    const uint64_t upload_before = e2e.Counter("requests.upload");
    const auto start = std::chrono::steady_clock::now();
    if (e2e.Shell("bench", remove ? "rm -rf " + folder : "mv " + folder + " " + folder + "-moved").exit_code != 0 ||
        !EngineE2E::Eventually(
            [&] {
              const bool sent = remove ? e2e.Counter("requests.remove") > remove_before
                                       : e2e.Counter("requests.rename") > rename_before;
              return sent && e2e.TaskStatus(kTask)["status"].asString() == ustring("uptodate");
            },
            600000)) {
      state.SkipWithError("the change never reached the stand-in");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!e2e.WaitIdle(kTask) || !e2e.DiffWithExport("bench").empty()) {
      state.SkipWithError("the export does not match the folder");
      return;
    }
    requests += static_cast<double>(AllRequests(e2e) - all_before);
    renames += static_cast<double>(e2e.Counter("requests.rename") - rename_before);
    removes += static_cast<double>(e2e.Counter("requests.remove") - remove_before);
    uploads += static_cast<double>(e2e.Counter("requests.upload") - upload_before);
  }
  state.counters["requests"] = benchmark::Counter(requests, benchmark::Counter::kAvgIterations);
  state.counters["rename"] = benchmark::Counter(renames, benchmark::Counter::kAvgIterations);
  state.counters["remove"] = benchmark::Counter(removes, benchmark::Counter::kAvgIterations);
  state.counters["upload"] = benchmark::Counter(uploads, benchmark::Counter::kAvgIterations);
  e2e.StopEngine();
}
BENCHMARK(BM_FolderOfManyFiles)
    ->ArgNames({"files", "rm"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
