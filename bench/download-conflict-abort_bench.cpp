// How long a pause or a stop waits while the download handler hashes a
// large local file: the conflict test hashes without the abort flag and
// runs to the end, the comparison with the event hashes with it. Each
// iteration starts the hash of a 1 GiB file, raises the event's abort flag
// (pause, or shutdown for a stop) after kAbortAfterMs and reports, as its
// manual time, how long the call kept running after the abort.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "client/core/handlers/download-remote-handler.h"
#include "client/core/testing/worker-pipeline-fixture.h"

namespace {

using namespace larkspan::testing;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kFileBytes = 1ull << 30;
constexpr int kAbortAfterMs = 50;

struct LargeFileTask {
  LargeFileTask() : task(3960) {
    AddTestConnection();
    file = std::string(task.entry().local_path.c_str_utf8()) + "/large.bin";
    // Real bytes, not a hole, so the hash reads the disk or the page cache.
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (uint64_t written = 0; written < kFileBytes; written += block.size()) out.write(block.data(), block.size());
    DBFileInfo row;
    row.path = "/large.bin";
    row.fileType = DBFileInfo::FT_REGULAR_FILE;
    row.syncID = row.maxSyncID = 5;
    row.fileSize = kFileBytes;
    row.fileCheckSum = "0123456789abcdef0123456789abcdef";
    (void)task.db().setEventInfo(row);
  }
  ~LargeFileTask() { std::filesystem::remove(file); }

  // Seconds the call `body` ran on after the abort with `reason`.
  double AbortLatency(AbortFilter::Reason reason, const std::function<void(DownloadRemoteHandler&)>& body) {
    auto* event = new FileModifyEvent(ustring("/large.bin"));
    event->SetSyncId(9);
    event->SetMaxSyncId(9);
    event->SetFileSize(kFileBytes);
    event->SetFileHash("fedcba9876543210fedcba9876543210");
    (void)task.pool()->PushEvent(FileEventOf(event, task.id(), true));
    double latency_s = 0;
    (void)RunOnce(task.pool(), Always([&](EventHandler& base) {
                    DownloadRemoteHandler handler;
                    handler.SetContext(base.GetContext());
                    handler.SetAbortable(true, AbortFilter::REASON_ALL);
                    Clock::time_point aborted_at;
                    std::thread aborter([&] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(kAbortAfterMs));
                      aborted_at = Clock::now();
                      base.GetContext().SetAbort(true, reason);
                    });
                    body(handler);
                    const Clock::time_point returned_at = Clock::now();
                    aborter.join();
                    latency_s = std::chrono::duration<double>(returned_at - aborted_at).count();
                    if (latency_s < 0) latency_s = 0;  // returned before the abort
                    return 0;
                  }));
    return latency_s;
  }

  ResumedTask task;
  std::string file;
};

LargeFileTask& Task() {
  static LargeFileTask* task = new LargeFileTask();
  return *task;
}

PObject ServerVersion() {
  PObject response;
  response["file_type"] = "file";
  response["file"]["size"] = kFileBytes;
  response["file"]["hash"] = "fedcba9876543210fedcba9876543210";
  return response;
}

AbortFilter::Reason ReasonOf(const benchmark::State& state) {
  return state.range(0) == 0 ? AbortFilter::REASON_PAUSE : AbortFilter::REASON_SHUTDOWN;
}

void BM_AbortDuringConflictTestHash(benchmark::State& state) {
  LargeFileTask& task = Task();
  for (auto _ : state) {
    state.SetIterationTime(task.AbortLatency(ReasonOf(state), [](DownloadRemoteHandler& handler) {
      (void)handler.TestDownloadConflict(File(handler.GetContext().GetFullPath()),
                                         handler.GetContext().GetDatabaseInfo(), ServerVersion());
    }));
  }
  state.SetLabel(state.range(0) == 0 ? "pause" : "stop");
}
BENCHMARK(BM_AbortDuringConflictTestHash)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_AbortDuringComparisonHash(benchmark::State& state) {
  LargeFileTask& task = Task();
  for (auto _ : state) {
    state.SetIterationTime(task.AbortLatency(ReasonOf(state), [](DownloadRemoteHandler& handler) {
      const File local_file(handler.GetContext().GetFullPath());
      (void)handler.CompareLocalAndEvent(local_file, *EventContext::AsFileEvent(handler.GetContext().GetEvent()));
    }));
  }
  state.SetLabel(state.range(0) == 0 ? "pause" : "stop");
}
BENCHMARK(BM_AbortDuringComparisonHash)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
