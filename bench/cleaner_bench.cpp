// The cleaner emptying a folder of 100,000 files beside rm -rf of the same
// folder: the time until the listed folder is empty (every entry moved into
// the hidden aside folder), and the time in all (the aside folder removed
// too). Two shapes: 100,000 files in the folder itself (100,000 moves), and
// 100 subfolders of 1,000 files (100 moves, then the same removal).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/wipedata/wipedata.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 100000;
const std::string kRoot = std::string(LARKSPAN_BINARY_DIR) + "/bench-tmp/cleaner";

// `folders` 0: every file in the folder itself; else that many subfolders.
void MakeFolder(const std::string& folder, int folders) {
  fs::remove_all(kRoot + "/.LarkspanClean");
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < kFiles; ++i) {
    const std::string sub = folders == 0 ? folder : folder + "/d" + std::to_string(i % folders);
    if (folders != 0 && i < folders) fs::create_directories(sub);
    std::ofstream(sub + "/f" + std::to_string(i)) << i;
  }
}

void BM_CleanerUntilEmpty(benchmark::State& state) {
  const std::string folder = kRoot + "/Listed";
  for (auto _ : state) {
    state.PauseTiming();
    MakeFolder(folder, static_cast<int>(state.range(0)));
    state.ResumeTiming();
    wipedata::AsideFolder aside;
    if (wipedata::MoveEntriesAside(folder, "/nonexistent-home", &aside) != wipedata::WipeResult::kEmptied) {
      state.SkipWithError("moves failed");
    }
    state.PauseTiming();
    (void)wipedata::RemoveAside(&aside);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  fs::remove_all(kRoot);
}
BENCHMARK(BM_CleanerUntilEmpty)->Arg(0)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CleanerInAll(benchmark::State& state) {
  const std::string folder = kRoot + "/Listed";
  for (auto _ : state) {
    state.PauseTiming();
    MakeFolder(folder, static_cast<int>(state.range(0)));
    state.ResumeTiming();
    if (wipedata::WipeFolder(folder, "/nonexistent-home") != wipedata::WipeResult::kEmptied) {
      state.SkipWithError("wipe failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  fs::remove_all(kRoot);
}
BENCHMARK(BM_CleanerInAll)->Arg(0)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RmRf(benchmark::State& state) {
  const std::string folder = kRoot + "/Listed";
  const std::string command = "rm -rf '" + folder + "'";
  for (auto _ : state) {
    state.PauseTiming();
    MakeFolder(folder, static_cast<int>(state.range(0)));
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("rm failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  fs::remove_all(kRoot);
}
BENCHMARK(BM_RmRf)->Arg(0)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
