// The folder watcher at scale.
// - BM_CopyIntoWatchedFolder: `cp -r` of a tree of 100,000 one-byte files
//   (100 folders of 1,000) into a watched folder, timed until the task's
//   pool holds an event for every file and folder. When the watcher cannot
//   keep up, the kernel's queue overflows and the task gets a rescan in
//   place of the lost events: "overflows" counts them, and the time is then
//   until the events stopped coming.
// - BM_WatchSetUp100kFolders: AddRoot over a tree of 100,000 folders (the
//   machine's fs.inotify.max_user_watches must leave room for them), with
//   the process's heap bytes per watched folder and, where
//   /proc/slabinfo lists them apart, the kernel's inotify marks.
// The trees are made once under the build tree (never a tmpfs).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "client/core/event-manager.h"
#include "client/core/local-change-intake.h"
#include "client/core/registry.h"
#include "client/core/syncer-event-manager.h"
#include "client/windows/detector.h"
#include "lib/platform/folder-watch.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace fs = std::filesystem;
constexpr uint64_t kTask = 77;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

const std::string& SourceTree() {
  static larkspan::testing::TempDir dir("detector-bench-src");
  static const std::string root = [] {
    const std::string r = dir.path("src");
    for (int d = 0; d < kFolders; ++d) {
      const std::string folder = r + "/d" + std::to_string(d);
      fs::create_directories(folder);
      for (int f = 0; f < kFilesPerFolder; ++f) {
        std::ofstream(folder + "/f" + std::to_string(f)) << "x";
      }
    }
    return r;
  }();
  return root;
}

const std::string& FolderTree() {
  static larkspan::testing::TempDir dir("detector-bench-dirs");
  static const std::string root = [] {
    const std::string r = dir.path("tree");
    for (int d = 0; d < 100; ++d) {
      for (int s = 0; s < 999; ++s) fs::create_directories(r + "/d" + std::to_string(d) + "/s" + std::to_string(s));
    }
    return r;
  }();
  return root;
}

// Heap bytes in use (freed memory the allocator keeps does not count).
long HeapBytesInUse() { return static_cast<long>(mallinfo2().uordblks); }

// Bytes of the kernel's inotify marks in use; -1 when slabinfo is closed.
long KernelMarkBytes() {
  std::ifstream slab("/proc/slabinfo");
  std::string line;
  while (std::getline(slab, line)) {
    if (line.rfind("inotify_inode_mark ", 0) != 0) continue;
    std::istringstream fields(line);
    std::string name;
    long active = 0, total = 0, size = 0;
    fields >> name >> active >> total >> size;
    return active * size;
  }
  return -1;
}

void BM_CopyIntoWatchedFolder(benchmark::State& state) {
  const std::string& source = SourceTree();
  const size_t want = static_cast<size_t>(kFolders) * (kFilesPerFolder + 1) + 1;
  double overflows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    larkspan::testing::TempDir target("detector-bench-dst");
    Registry::Entry entry;
    entry.sess_id = kTask;
    entry.local_path = ustring(target.path());
    Registry::getInstance().Set(entry);
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
    Detector detector(std::make_unique<LocalChangeIntake>());
    if (detector.AddWatch(ustring(target.path()), kTask, ustring(target.path("work"))) != 0 || detector.Run() != 0) {
      state.SkipWithError("watch failed");
      break;
    }
    state.ResumeTiming();

    const std::string command = "cp -r " + source + " " + target.path("copy");
    if (system(command.c_str()) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
    EventManager::EventPool* pool = EventManager::getInstance().GetEventPool(kTask);
    size_t last = 0;
    auto last_change = std::chrono::steady_clock::now();
    for (;;) {
      const size_t now = pool->GetLocalEventCount();
      if (now >= want) break;
      if (now != last) {
        last = now;
        last_change = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - last_change > std::chrono::seconds(3)) {
        break;  // overflowed: the rest is the rescan's
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    state.PauseTiming();
    state.counters["pooled"] = static_cast<double>(pool->GetLocalEventCount());
    overflows += static_cast<double>(SyncerEventManager::GetInstance()->GetEventPool(kTask)->GetSize());
    if (detector.Stop() != 0 || detector.Join() != 0) abort();
    EventManager::getInstance().Clear();
    SyncerEventManager::GetInstance()->Clear();
    Registry::getInstance().Remove(kTask);
    state.ResumeTiming();
  }
  state.counters["syncer_events"] = overflows;
}
BENCHMARK(BM_CopyIntoWatchedFolder)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_WatchSetUp100kFolders(benchmark::State& state) {
  const std::string& tree = FolderTree();
  for (auto _ : state) {
    platform::FolderWatch watch;
    if (watch.Open() != 0) {
      state.SkipWithError("inotify_init1 failed");
      break;
    }
    const long heap_before = HeapBytesInUse();
    const long kernel_before = KernelMarkBytes();
    const int rc = watch.AddRoot(1, tree);
    if (rc != 0) {
      state.SkipWithError(("AddRoot failed: " + std::to_string(rc)).c_str());
      break;
    }
    state.PauseTiming();
    const double folders = static_cast<double>(watch.WatchedFolderCount(1));
    state.counters["folders"] = folders;
    state.counters["user_bytes_per_folder"] = static_cast<double>(HeapBytesInUse() - heap_before) / folders;
    const long kernel_after = KernelMarkBytes();
    if (kernel_before >= 0) state.counters["kernel_mark_bytes_per_folder"] = (kernel_after - kernel_before) / folders;
    watch.Close();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WatchSetUp100kFolders)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
