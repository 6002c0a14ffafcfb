// A whole 1 GiB file downloaded through the dispatcher's handler
// (DownloadRemoteHandler, server build 3112) from the stand-in NAS over
// TLS on loopback: a new file on the server, nothing like it on the
// machine, so the handler asks for "file" from offset 0 and writes the
// received bytes while it checks their MD4 and writes the signature in the
// same pass. Beside it, the same gibibyte sent by `openssl s_server` to
// `openssl s_client` as the figure of TLS on this machine. Each process
// stores one file and runs one transfer (the stand-in's data and the task
// live under the build tree and go when the benchmark ends); run it in
// interleaved rounds:
//   ROUNDS=3 bench/interleave.sh build/bench/download-whole_bench bytes_per_second
//     BM_DownloadWhole1GiB BM_OpensslSServerSClient1GiB
//   PIN=0,1 ROUNDS=3 bench/interleave.sh ...   (the same, on two cores)
// Both time only the transfer (manual time): the stand-in's event through
// the pipeline, and the s_client run once s_server listens.
// Goal: the download at least 70% of the openssl figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/download-task.h"
#include "bench/gib-file.h"
#include "bench/loopback-port.h"
#include "bench/standin.h"
#include "client/core/connection-manager.h"
#include "client/core/event-manager.h"
#include "client/core/testing/worker-pipeline-fixture.h"
#include "client/event/file-event.h"
#include "lib/platform/child-process.h"

namespace {

using namespace larkspan::testing;

constexpr uint64_t kView = 1;  // alice's home
using benchstandin::kGiB;
using benchstandin::WriteGiB;

struct WholeTask {
  WholeTask() : standin({{"faults.conf", std::string("build=3112\nalive=600\n")}}), task(4700), conn_id(4700) {
    ok = benchstandin::AttachDownloadTask(standin, task, conn_id, 3112, kView);
  }

  // Stores a new gibibyte as the file `name` on the stand-in.
  bool Store(const std::string& name, uint32_t seed) {
    std::string staged;
    return standin.server_.storage().NewStagingFile(&staged) == 0 && WriteGiB(staged, seed) &&
           standin.server_.storage().PutFile(kView, name, staged, 1700000000 + seed, nas::ItemAttributes(),
                                             &version) == 0;
  }

  // The server's add event of the stored file through the pipeline.
  bool Download(const std::string& name) {
    return benchstandin::RunServerEvent(task, new FileAddEvent(ustring("/" + name)), version);
  }

  std::string LocalPath(const std::string& name) const {
    return std::string(task.entry().local_path.c_str_utf8()) + "/" + name;
  }

  benchstandin::Standin standin;
  ResumedTask task;
  uint64_t conn_id;
  nas::FileVersion version;
  bool ok = false;
};

void BM_DownloadWhole1GiB(benchmark::State& state) {
  WholeTask task;
  if (!task.ok) return state.SkipWithError("the stand-in did not answer");
  uint32_t round = 0;
  for (auto _ : state) {
    const std::string name = "big-" + std::to_string(++round) + ".bin";
    if (!task.Store(name, round)) return state.SkipWithError("cannot store the file on the stand-in");
    const auto start = std::chrono::steady_clock::now();
    const bool done = task.Download(name);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::error_code ec;
    const uintmax_t got = std::filesystem::file_size(task.LocalPath(name), ec);
    if (!done || ec || got != kGiB) return state.SkipWithError("the download failed");
    state.SetIterationTime(took.count());
    std::filesystem::remove(task.LocalPath(name), ec);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGiB));
}
BENCHMARK(BM_DownloadWhole1GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same gibibyte through openssl's own server and client with the
// stand-in's certificate: the file goes to s_server on its standard input
// and s_client reads it to the end. The shell reports the nanoseconds of
// the s_client run. s_server now and then stalls after its first read
// (both sides wait); such a run is cut after 30 s and made again.
void BM_OpensslSServerSClient1GiB(benchmark::State& state) {
  benchstandin::Standin s;
  if (!s.ok_) return state.SkipWithError("no stand-in certificate");
  const std::string data = s.dir_ + "/big.bin";
  if (!WriteGiB(data, 1)) return state.SkipWithError("cannot write the file");
  const std::string port = benchstandin::FreeLoopbackPort();
  const std::string script =
      "timeout 60 openssl s_server -quiet -naccept 1 -accept 127.0.0.1:" + port +
      " -cert \"$1\" -key \"$2\" < \"$0\" > /dev/null 2>&1 & server=$!; sleep 0.5; s=$(date +%s%N); "
      "timeout 30 openssl s_client -quiet -connect 127.0.0.1:" + port +
      " < /dev/null > /dev/null 2>&1; c=$?; e=$(date +%s%N); kill $server 2>/dev/null; wait; "
      "[ $c -eq 0 ] && echo $((e - s))";
  for (auto _ : state) {
    double ns = 0;
    for (int attempt = 0; attempt < 3 && ns <= 0; ++attempt) {
      platform::ProgramResult r;
      if (platform::RunProgram({"sh", "-c", script, data, s.server_.cert_path(), s.dir_ + "/key.pem"}, "", &r) != 0) {
        return state.SkipWithError("openssl did not run");
      }
      ns = std::strtod(r.out.c_str(), nullptr);
    }
    if (ns <= 0) return state.SkipWithError("openssl s_client failed three times");
    state.SetIterationTime(ns / 1e9);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kGiB));
}
BENCHMARK(BM_OpensslSServerSClient1GiB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
