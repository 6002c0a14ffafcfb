// How soon a pause of a backup task takes effect in the engine: from the
// GUI's "pause" command until the engine's reply, which comes once the
// task's workers have let go of their work (the reply is the pause taking
// effect: nothing of the task runs after it). The real engine
// (larkspan-daemon, 3 workers, its own default) backs up to the real
// stand-in NAS program (EngineE2E); a thread asks "get_status" once a
// second throughout, as larkspan-ui's status monitor does.
//
// BM_PauseWhileUploading: three files of 256 MiB, each upload taken by the
//   stand-in at 4 MB/s (a slow network's rate, so that the three stay in
//   flight); each round resumes the task, waits until the engine reports
//   three uploads sending, and times one "pause". Goal: p95_ms under 500.
// BM_PauseIdle: the same command for a task with nothing to do, beside it.
// Counters: p50_ms, p95_ms and max_ms over the rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "client/testing/engine-e2e.h"
#include "lib/ipc.h"
#include "lib/testing/temp-dir.h"

namespace {

namespace stdfs = std::filesystem;
using larkspan::testing::EngineE2E;
using larkspan::testing::TempDir;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kTask = 11;
constexpr int kRounds = 20;
constexpr int kFiles = 3;
constexpr uint64_t kFileBytes = uint64_t{256} << 20;
constexpr int kCeilingMs = 120000;

// One command on the engine's port, as the GUI's link sends it; its reply,
// or a null object.
PObject Command(int port, const std::string& action) {
  PObject request;
  request["action"] = action;
  if (action != "get_status") request["session_id"] = kTask;
  IPCSender sender;
  PObject reply;
  if (sender.connect(port) != 0 || sender.send(request, true, reply) != 0) return PObject();
  return reply;
}

// How many of the task's uploads the engine reports with bytes sent.
int UploadsSending(int port) {
  const PObject status = Command(port, "get_status");
  int sending = 0;
  if (!status["worker_list"].isArray()) return 0;
  for (const PObject& worker : status["worker_list"].asArray()) {
    if (worker["status"].asString() == ustring("uploading") && worker["progress"].asUInt64() > 0) ++sending;
  }
  return sending;
}

bool MakeFile(const std::string& path, uint64_t bytes, int seed) {
  std::ofstream out(path, std::ios::binary);
  std::string piece(1 << 20, '\0');
  for (uint64_t done = 0; done < bytes && out; done += piece.size()) {
    for (size_t i = 0; i < piece.size(); i += 4096) piece[i] = static_cast<char>(done / piece.size() + seed + i);
    out.write(piece.data(), static_cast<std::streamsize>(std::min<uint64_t>(piece.size(), bytes - done)));
  }
  return static_cast<bool>(out);
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Asks "get_status" once a second until stopped, as the GUI does.
class StatusPoller {
 public:
  explicit StatusPoller(int port)
      : thread_([this, port] {
          while (!stop_.load()) {
            (void)Command(port, "get_status");
            for (int i = 0; i < 100 && !stop_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  ~StatusPoller() {
    stop_.store(true);
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void PauseLatency(benchmark::State& state, bool busy) {
  for (auto _ : state) {
    TempDir dir("pause-latency-bench");
    EngineE2E e2e(dir.path());
    stdfs::create_directories(e2e.Local("bench"));
    for (int i = 0; busy && i < kFiles; ++i) {
      if (!MakeFile(e2e.Local("bench") + "/large-" + std::to_string(i) + ".bin", kFileBytes, i)) {
        state.SkipWithError("cannot write the files");
        return;
      }
    }
    e2e.set_log_levels("client_debug=7\n");
    if (!e2e.StartNas({"receive_bytes_per_second=4000000"}) || !e2e.StartEngine("worker_count=3\n") ||
        !e2e.LinkConnection(1).empty() || !e2e.AddTask(kTask, 1, "bench").empty()) {
      state.SkipWithError("the engine and the stand-in did not start and link");
      return;
    }
    const int port = e2e.engine().daemon_port();
    if (!busy && (!e2e.Resume(kTask).empty() || !e2e.WaitIdle(kTask))) {
      state.SkipWithError("the idle task did not settle");
      return;
    }
    StatusPoller poller(port);
    std::vector<double> ms;
    for (int round = 0; round < kRounds; ++round) {
      if (Command(port, "resume").isNull()) {
        state.SkipWithError("resume failed");
        return;
      }
      if (busy && !EngineE2E::Eventually([&] { return UploadsSending(port) == kFiles; }, kCeilingMs)) {
        state.SkipWithError("the three uploads did not all send");
        return;
      }
      const auto start = Clock::now();
      if (Command(port, "pause").isNull()) {
        state.SkipWithError("pause failed");
        return;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
    state.counters["p50_ms"] = Percentile(ms, 0.50);
    state.counters["p95_ms"] = Percentile(ms, 0.95);
    state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
  }
}

void BM_PauseWhileUploading(benchmark::State& state) { PauseLatency(state, true); }
void BM_PauseIdle(benchmark::State& state) { PauseLatency(state, false); }
BENCHMARK(BM_PauseWhileUploading)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
