// File-system operations on a real temporary tree: the stat with the name
// check that every removal and folder chain makes, a listing, and a copy
// (which goes through a fresh sibling file and a rename).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/file/file-op.h"
#include "lib/platform/known-folders.h"

namespace fs = std::filesystem;

namespace {

std::string MakeTree(int files) {
  std::string root = platform::TempDir() + "/file-op-bench";
  fs::remove_all(root);
  fs::create_directories(root);
  for (int i = 0; i < files; ++i) std::ofstream(root + "/File" + std::to_string(i) + ".txt") << i;
  return root;
}

void BM_StatWithNameCheck(benchmark::State& state) {
  std::string root = MakeTree(static_cast<int>(state.range(0)));
  ustring path = root + "/File0.txt";
  for (auto _ : state) {
    FILE_INFO info;
    benchmark::DoNotOptimize(FSStat(path, &info, true));
  }
  fs::remove_all(root);
}
BENCHMARK(BM_StatWithNameCheck)->Arg(10)->Arg(10000);

void BM_ListFolder(benchmark::State& state) {
  std::string root = MakeTree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    DIR_HANDLE h;
    (void)FSOpenDir(root, 1, &h);
    DIR_ENTRY e;
    int n = 0;
    while (FSReadDir(&h, &e) == 1) ++n;
    benchmark::DoNotOptimize(n);
    FSCloseDir(&h);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fs::remove_all(root);
}
BENCHMARK(BM_ListFolder)->Arg(1000);

void BM_Copy(benchmark::State& state) {
  std::string root = MakeTree(0);
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::ofstream(root + "/src.bin", std::ios::binary) << std::string(bytes, 'c');
  for (auto _ : state) {
    benchmark::DoNotOptimize(FSCopy(root + "/src.bin", root + "/dst.bin", false));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  fs::remove_all(root);
}
BENCHMARK(BM_Copy)->Arg(4096)->Arg(8 << 20);

}  // namespace
