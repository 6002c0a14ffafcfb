// The shadow-copy service's providers side by side with a plain copy: take
// and delete of a snapshot of a volume holding 10,000 files of 1 GiB in
// all, on loop-mounted btrfs and ext4 images (root and loop devices; the
// images live under the build tree, about 2.2 GiB on disk while it runs).
//   btrfs       read-only btrfs snapshot, then its deletion
//   copy        the copy form (cp -a --one-file-system --reflink=auto into
//               the service's folder on the same volume, the disarming walk),
//               then its removal
//   cp          cp -a --reflink=auto of the same tree and rm -rf, no service
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "larkspan-vss/lib/snapshot-provider.h"
#include "lib/platform/testing/loop-volume.h"

namespace {

constexpr int kFiles = 10000;
constexpr size_t kFileBytes = (size_t{1} << 30) / kFiles;

struct Volume {
  std::string root;   // mount point
  bool ready = false;
  platform::testing::LoopVolume loop;
};

std::string BenchDir() { return std::string(LARKSPAN_BINARY_DIR) + "/bench-tmp/vss-snapshot"; }

// One volume per kind, filled once per run.
Volume* VolumeOf(const std::string& kind) {
  static std::unique_ptr<Volume> btrfs, ext4;
  std::unique_ptr<Volume>& slot = kind == "btrfs" ? btrfs : ext4;
  if (slot) return slot->ready ? slot.get() : nullptr;
  slot = std::make_unique<Volume>();
  (void)std::system(("mkdir -p '" + BenchDir() + "'").c_str());
  slot->root = BenchDir() + "/" + kind;
  const std::string mkfs = kind == "btrfs" ? "mkfs.btrfs -q -f" : "mkfs.ext4 -q -F";
  if (!slot->loop.Mount(BenchDir() + "/" + kind + ".img", slot->root, 3072, mkfs)) return nullptr;
  (void)std::system(("mkdir -p '" + slot->root + "/data'").c_str());
  std::vector<char> bytes(kFileBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
  for (int i = 0; i < kFiles; ++i) {
    const std::string folder = slot->root + "/data/" + std::to_string(i / 100);
    if (i % 100 == 0) mkdir(folder.c_str(), 0755);
    bytes[0] = static_cast<char>(i);
    std::ofstream(folder + "/f" + std::to_string(i), std::ios::binary).write(bytes.data(), bytes.size());
  }
  sync();
  slot->ready = true;
  return slot.get();
}

// The take and the delete are also counted apart ("take_ms", "delete_ms").
void TakeAndDelete(benchmark::State& state, const std::string& kind, shadowcopy::SnapshotProvider* provider) {
  Volume* volume = VolumeOf(kind);
  if (volume == nullptr) {
    state.SkipWithError("a loop-mounted volume needs root, loop devices and mkfs");
    return;
  }
  int n = 0;
  double take_ms = 0, delete_ms = 0;
  for (auto _ : state) {
    const std::string name = "bench-" + std::to_string(++n);
    std::string destination;
    const auto start = std::chrono::steady_clock::now();
    const int taken = provider->Take(volume->root, 0, name, getuid(), &destination);
    const auto middle = std::chrono::steady_clock::now();
    const int deleted = taken == 0 ? provider->Remove(volume->root, name) : -1;
    const auto end = std::chrono::steady_clock::now();
    if (taken != 0 || deleted != 0) {
      state.SkipWithError("take or delete failed");
      return;
    }
    take_ms += std::chrono::duration<double, std::milli>(middle - start).count();
    delete_ms += std::chrono::duration<double, std::milli>(end - middle).count();
  }
  state.counters["take_ms"] = benchmark::Counter(take_ms / n);
  state.counters["delete_ms"] = benchmark::Counter(delete_ms / n);
}

void BM_Btrfs(benchmark::State& state) {
  shadowcopy::BtrfsSnapshotProvider provider(0700);
  TakeAndDelete(state, "btrfs", &provider);
}

void BM_CopyForm(benchmark::State& state, const std::string& kind) {
  Volume* volume = VolumeOf(kind);
  shadowcopy::CopySnapshotProvider provider((volume ? volume->root : std::string("/nonexistent")) + "/state/snapshots",
                                            0700);
  TakeAndDelete(state, kind, &provider);
}

void BM_PlainCp(benchmark::State& state, const std::string& kind) {
  Volume* volume = VolumeOf(kind);
  if (volume == nullptr) {
    state.SkipWithError("a loop-mounted volume needs root, loop devices and mkfs");
    return;
  }
  const std::string copy = volume->root + "/cp-copy";
  for (auto _ : state) {
    const std::string run = "cp -a --reflink=auto '" + volume->root + "/data' '" + copy + "' && rm -rf '" + copy + "'";
    if (std::system(run.c_str()) != 0) {
      state.SkipWithError("cp failed");
      return;
    }
  }
}

BENCHMARK(BM_Btrfs)->Name("take_delete/btrfs/snapshot")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(BM_CopyForm, btrfs, std::string("btrfs"))
    ->Name("take_delete/btrfs/copy_form")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_PlainCp, btrfs, std::string("btrfs"))
    ->Name("take_delete/btrfs/cp_reflink_auto")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_CopyForm, ext4, std::string("ext4"))
    ->Name("take_delete/ext4/copy_form")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_PlainCp, ext4, std::string("ext4"))
    ->Name("take_delete/ext4/cp_reflink_auto")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
