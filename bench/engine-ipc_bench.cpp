// Command round trips through the engine's port: connect, one command,
// the reply, close, as larkspan-ui does for every command (it sends
// "get_status" once a second). The engine is the real larkspan-daemon,
// started once with engine-ctl as the GUI's listener; its log runs at the
// default levels. A round trip should stay far below 10 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "client/testing/engine-harness.h"
#include "lib/ipc.h"
#include "lib/testing/file-bytes.h"

namespace {

// The engine for the whole run, in a folder under the build tree.
class BenchEngine {
 public:
  static BenchEngine& Get() {
    static BenchEngine engine;
    return engine;
  }
  int port() const { return port_; }

 private:
  BenchEngine() {
    const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
    std::filesystem::create_directories(base);
    std::string tmpl = (base / "engine-ipc-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    folder_ = tmpl;
    harness_ = std::make_unique<larkspan::testing::EngineHarness>(folder_);
    larkspan::testing::WriteFileBytes(folder_ + "/levels", "");
    if (harness_->StartGui() <= 0) return;
    harness_->WriteConfig("log_level_file_path=" + folder_ + "/levels\n");
    if (!harness_->StartEngine()) return;
    port_ = harness_->WaitForDaemonPort();
  }
  ~BenchEngine() {
    harness_.reset();
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }

  std::string folder_;
  std::unique_ptr<larkspan::testing::EngineHarness> harness_;
  int port_ = -1;
};

void RoundTrips(benchmark::State& state, const PObject& request) {
  const int port = BenchEngine::Get().port();
  if (port <= 0) {
    state.SkipWithError("the engine did not start");
    return;
  }
  for (auto _ : state) {
    IPCSender sender;
    PObject reply;
    if (sender.connect(port) != 0 || sender.send(request, true, reply) != 0 || !reply.hasMember("ack")) {
      state.SkipWithError("a round trip failed");
      return;
    }
    benchmark::DoNotOptimize(reply);
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}

// A request without "action": answered {"ack": "ok"}, nothing else done.
void BM_NoOpCommandRoundTrip(benchmark::State& state) {
  PObject request;
  request["seq"] = uint64_t{1};
  RoundTrips(state, request);
}
BENCHMARK(BM_NoOpCommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetStatusRoundTrip(benchmark::State& state) {
  PObject request;
  request["action"] = "get_status";
  RoundTrips(state, request);
}
BENCHMARK(BM_GetStatusRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
