// The handlers' file helpers against the system's own tools on the same
// data: MD4 of a 1 GiB file already in the page cache against
// `openssl dgst -md4` (the goal: within 10%), and the walks over a tree of
// 100,000 entries against `find`. The fixtures are kept under the build
// folder between runs ("bench-tmp/handler-helpers").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/helpers/file-helper.h"

namespace fs = std::filesystem;

namespace {

const std::string kBase = std::string(LARKSPAN_BINARY_DIR) + "/bench-tmp/handler-helpers";
constexpr uint64_t kGiB = uint64_t{1} << 30;

// A 1 GiB file of varied bytes, made once and read once into the cache.
std::string BigFile() {
  const std::string path = kBase + "/one-gib.bin";
  std::error_code ec;
  if (fs::file_size(path, ec) != kGiB) {
    fs::create_directories(kBase);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<uint32_t> block(1 << 18);
    uint32_t x = 2463534242u;
    for (uint64_t written = 0; written < kGiB; written += block.size() * sizeof(uint32_t)) {
      for (uint32_t& v : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        v = x;
      }
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 4));
    }
  }
  ustring warm;
  (void)FileHelper::CalculateMd4FromFile(path, warm, nullptr);
  return path;
}

int Run(const std::string& command) { return std::system((command + " > /dev/null 2>&1").c_str()); }

void BM_Md4OfCachedFile(benchmark::State& state) {
  const std::string path = BigFile();
  for (auto _ : state) {
    ustring hash;
    if (FileHelper::CalculateMd4FromFile(path, hash, nullptr) != 0) state.SkipWithError("hash failed");
    benchmark::DoNotOptimize(hash);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGiB));
}
BENCHMARK(BM_Md4OfCachedFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_OpensslDgstMd4OfCachedFile(benchmark::State& state) {
  const std::string path = BigFile();
  for (auto _ : state) {
    if (Run("openssl dgst -md4 -provider legacy -provider default '" + path + "'") != 0) {
      state.SkipWithError("openssl failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGiB));
}
BENCHMARK(BM_OpensslDgstMd4OfCachedFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// 100 folders of 999 files each, with the folders: 100,000 entries.
std::string BigTree() {
  const std::string root = kBase + "/tree";
  const std::string done = kBase + "/tree.done";
  if (!fs::exists(done)) {
    fs::remove_all(root);
    for (int d = 0; d < 100; ++d) {
      const std::string folder = root + "/folder" + std::to_string(d);
      fs::create_directories(folder);
      for (int f = 0; f < 999; ++f) std::ofstream(folder + "/file" + std::to_string(f) + ".txt");
    }
    std::ofstream(done) << "100000";
  }
  return root;
}

class CountingHandler : public WalkHandler {
 public:
  bool IsIgnored(const DIR_ENTRY&, const ustring&) override { return false; }
  int Handle(const DIR_ENTRY&, const ustring&) override { return ++count, 0; }
  int64_t count = 0;
};

void BM_WalkHandlerOver100kEntries(benchmark::State& state) {
  const std::string root = BigTree();
  for (auto _ : state) {
    CountingHandler handler;
    if (FileHelper::Walk(root, handler, FileHelper::WALK_OPT_EXT_INFO, nullptr) != 0) state.SkipWithError("walk");
    benchmark::DoNotOptimize(handler.count);
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_WalkHandlerOver100kEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TemplateWalkOver100kEntries(benchmark::State& state) {
  const std::string root = BigTree();
  for (auto _ : state) {
    StringBuffer buffer;
    FileList list(buffer);
    LocalFileBuilder builder{list, 0, static_cast<uint32_t>(root.size()), 0, ustring(root)};
    if (Walk(ustring(root), builder, FileHelper::WALK_OPT_EXT_INFO, nullptr, true) != 0) state.SkipWithError("walk");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_TemplateWalkOver100kEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

// find with the same information per entry (type, time, size).
void BM_FindOver100kEntries(benchmark::State& state) {
  const std::string root = BigTree();
  for (auto _ : state) {
    if (Run("find '" + root + "' -printf '%y %T@ %s %p\\n'") != 0) state.SkipWithError("find failed");
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_FindOver100kEntries)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
