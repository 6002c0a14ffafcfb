// Registry look-ups: Find per second for a table of a few backup tasks,
// alone and while another thread calls GetAll once a second (the window
// program's status poll).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/core/registry.h"

namespace {

// Ids run from 1 to `tasks` without gaps; BM_Find's id cycle relies on this to ask only for
// entries that were set.
void Fill(Registry& registry, int tasks) {
  for (int i = 1; i <= tasks; ++i) {
    Registry::Entry entry;
    entry.sess_id = i;
    entry.conn_id = 1;
    entry.pause = false;
    entry.local_path = "/home/user/Documents/folder-" + std::to_string(i);
    entry.working_dir = entry.local_path + "/.larkspan";
    entry.remote_path = "/home/folder-" + std::to_string(i);
    entry.config_path = "/home/user/.local/share/larkspan/session/" + std::to_string(i);
    entry.share_name = "home";
    entry.white_list = new WhiteListCpp;
    entry.black_list = new BlackList2;
    registry.Set(entry);
  }
}

void BM_Find(benchmark::State& state) {
  Registry registry;
  const int tasks = static_cast<int>(state.range(0));
  Fill(registry, tasks);
  const bool with_status_poll = state.range(1) != 0;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread poller;
  if (with_status_poll) {
    poller = std::thread([&] {
      // The poller holds `m` except while it waits, so `done` is only read under the lock and
      // cannot change between the check and the wait.
      std::unique_lock<std::mutex> lock(m);
      while (!done) {
        std::vector<Registry::Entry> all;
        registry.GetAll(all);
        cv.wait_for(lock, std::chrono::seconds(1));
      }
    });
  }
  uint64_t id = 1;
  for (auto _ : state) {
    // A fresh entry each time, so its construction and destruction count in the measured time.
    Registry::Entry out;
    benchmark::DoNotOptimize(registry.Find(id, out));
    // Cycles through the filled ids: with 4 tasks, 1, 2, 3, 4, then 4 % 4 + 1 = 1 again.
    id = id % tasks + 1;
  }
  state.SetItemsProcessed(state.iterations());
  if (poller.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m);
      done = true;
    }
    // Cuts the one-second wait short; the join must come before `registry`, `m` and `cv`, which
    // the thread uses by reference, go out of scope.
    cv.notify_all();
    poller.join();
  }
}
// Each pair is the task count, then whether the poller runs.
BENCHMARK(BM_Find)->Args({4, 0})->Args({4, 1})->Args({64, 1})->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
