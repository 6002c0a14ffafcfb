// The download of a changed file through the dispatcher's handler against
// the stand-in NAS over TLS on loopback, with the server at build 3112
// (DownloadRemoteHandler) and at build 3111 (DownloadRemoteHandlerV0). The
// two handlers share the transfer, the one-pass rebuild from the patch
// and the placing, so the two figures should be the same. The argument is
// the build, the file 16 MiB; each iteration stores a new version on the
// stand-in with 1% of its 64 KiB runs changed (not timed) and runs the
// server's modify event through the whole pipeline on the calling thread:
// dispatcher, preliminary filter, the handler (a "resume_download" answered
// with an rdiff patch against the local file), the error policy and the
// notification handler. bytes_per_second is file bytes brought up to date
// per second:
//   build/bench/download-by-build_bench
// Goal: build 3111 within the noise of build 3112.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <string>

#include "bench/download-task.h"
#include "bench/standin.h"
#include "client/core/connection-manager.h"
#include "client/core/event-manager.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event/file-event.h"

namespace {

using namespace larkspan::testing;

constexpr uint64_t kView = 1;  // alice's home
constexpr size_t kFileBytes = 16u << 20;
constexpr size_t kRunBytes = 1u << 16;

struct BuildTask {
  explicit BuildTask(int build)
      : standin({{"faults.conf", "build=" + std::to_string(build) + "\ndownload_delta=rdiff\n"}}),
        task(4500 + static_cast<uint64_t>(build)),
        conn_id(static_cast<uint64_t>(build)) {
    ok = benchstandin::AttachDownloadTask(standin, task, conn_id, build, kView);
    content.resize(kFileBytes);
    uint32_t x = 12345;
    for (char& c : content) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 24);
    }
    // The first version arrives whole.
    ok = ok && NextVersion() && Download();
  }

  // Stores the next version with every hundredth run changed.
  bool NextVersion() {
    ++round;
    for (size_t run = static_cast<size_t>(round % 100); run * kRunBytes < content.size(); run += 100) {
      content[run * kRunBytes] = static_cast<char>(content[run * kRunBytes] ^ 0x5a);
    }
    return standin.server_.storage().PutVersion(kView, "f.bin", content, 1700000000 + round, &version) == 0;
  }

  // The server's event of the stored version through the pipeline.
  bool Download() {
    return benchstandin::RunServerEvent(task, new FileModifyEvent(ustring("/f.bin")), version);
  }

  benchstandin::Standin standin;
  ResumedTask task;
  uint64_t conn_id;
  std::string content;
  nas::FileVersion version;
  int round = 0;
  bool ok = false;
};

// One task per build for the whole run (the benchmark is entered several
// times); kept until the process ends.
BuildTask& TaskAt(int build) {
  static std::map<int, BuildTask*> tasks;
  BuildTask*& task = tasks[build];
  if (task == nullptr) task = new BuildTask(build);
  return *task;
}

void BM_DownloadPatchedFileAtBuild(benchmark::State& state) {
  BuildTask& task = TaskAt(static_cast<int>(state.range(0)));
  if (!task.ok) {
    state.SkipWithError("the stand-in or the first download failed (rdiff installed?)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const bool stored = task.NextVersion();
    state.ResumeTiming();
    if (!stored || !task.Download()) {
      state.SkipWithError("a download failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_DownloadPatchedFileAtBuild)->Arg(3112)->Arg(3111)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
