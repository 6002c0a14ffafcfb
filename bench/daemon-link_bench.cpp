// The GUI's engine link beside its peers, in one run:
// - "get_status" round trips to an idle real engine through DaemonLink
//   (the status monitor's once-a-second command), beside the same round
//   trip through a bare IPCSender (engine-ctl's and engine-ipc_bench's
//   way, without the listener-owner check) and a socat echo of the same
//   size on loopback (one forked echo per connection); each reports p50
//   and p99 of its single round trips in microseconds.
// - notifications per second through MessageHandler from a bounded burst
//   of the engine's own records (UI_IPC), beside the same burst to
//   `engine-ctl listen`.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/core/testing/ui-port.h"
#include "client/core/ui-ipc.h"
#include "client/testing/engine-harness.h"
#include "lib/ipc.h"
#include "lib/platform/testing/child-process.h"
#include "lib/testing/file-bytes.h"
#include "libui/ipc.h"
#include "libui/message-handler.h"

namespace {

constexpr int kBurst = 2000;  // notifications per burst

std::string BenchFolder(const char* name) {
  const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
  std::filesystem::create_directories(base);
  std::string tmpl = (base / (std::string(name) + "-XXXXXX")).string();
  return mkdtemp(tmpl.data()) == nullptr ? std::string() : tmpl;
}

// The idle engine for the whole run, engine-ctl as its GUI.
class BenchEngine {
 public:
  static BenchEngine& Get() {
    static BenchEngine engine;
    return engine;
  }
  int port() const { return port_; }

 private:
  BenchEngine() {
    folder_ = BenchFolder("daemon-link");
    if (folder_.empty()) return;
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

// Runs `one` per iteration, timing each; p50 and p99 as counters (µs).
template <typename Fn>
void TimedRoundTrips(benchmark::State& state, Fn one) {
  std::vector<double> us;
  us.reserve(100000);
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    if (!one()) {
      state.SkipWithError("a round trip failed");
      return;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

PObject GetStatus() {
  PObject request;
  request["action"] = "get_status";
  return request;
}

void BM_DaemonLinkGetStatus(benchmark::State& state) {
  const int port = BenchEngine::Get().port();
  if (port <= 0) return state.SkipWithError("the engine did not start");
  DaemonLink::setDaemonPort(port);
  const PObject request = GetStatus();
  TimedRoundTrips(state, [&] {
    PObject reply;
    return DaemonLink::sendCommand(request, reply) == 0;
  });
}
BENCHMARK(BM_DaemonLinkGetStatus)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BareSenderGetStatus(benchmark::State& state) {
  const int port = BenchEngine::Get().port();
  if (port <= 0) return state.SkipWithError("the engine did not start");
  const PObject request = GetStatus();
  TimedRoundTrips(state, [&] {
    IPCSender sender;
    PObject reply;
    return sender.connect(port) == 0 && sender.send(request, true, reply) == 0 && reply.hasMember("ack");
  });
}
BENCHMARK(BM_BareSenderGetStatus)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SocatEcho(benchmark::State& state) {
  const int port = larkspan::testing::UnusedLoopbackPort();
  platform::testing::ChildProcess socat;
  if (port <= 0 || !socat.Start("socat TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork PIPE")) {
    return state.SkipWithError("socat did not start");
  }
  const PObject request = GetStatus();
  IPCSender probe;
  for (int tries = 0; probe.connect(port) != 0; ++tries) {
    if (tries > 2000) return state.SkipWithError("socat does not listen");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  probe.close();
  TimedRoundTrips(state, [&] {
    IPCSender sender;
    PObject echo;
    return sender.connect(port) == 0 && sender.send(request, true, echo) == 0;
  });
}
BENCHMARK(BM_SocatEcho)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One burst of the engine's "syncing_file" records to the GUI port of the
// settings; false when one was not delivered.
bool Burst() {
  Event event;
  event.m_type = Event::EV_MODIFY;
  event.m_path = "/docs/report.txt";
  event.m_sess_id = 1;
  for (int i = 0; i < kBurst; ++i) {
    if (UI_IPC::ReportFileSyncingEventToUI(event, nullptr) != 0) return false;
  }
  return true;
}

void BM_NotificationsToMessageHandler(benchmark::State& state) {
  const std::string folder = BenchFolder("listener");
  MessageHandler handler(1024, AppFolders{});
  std::atomic<int> received{0};
  QObject::connect(&handler, &MessageHandler::sigHandleDaemonNotify_StartToDaemonManager,
                   [&](const PObject&) { received.fetch_add(1, std::memory_order_relaxed); });
  if (handler.start() != 0 || larkspan::testing::UseUiPort(folder + "/ui.conf", handler.port()) != 0) {
    return state.SkipWithError("the listener did not start");
  }
  for (auto _ : state) {
    received.store(0);
    if (!Burst()) return state.SkipWithError("a notification was not delivered");
    while (received.load() < kBurst) std::this_thread::yield();
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  handler.stop();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_NotificationsToMessageHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NotificationsToEngineCtlListen(benchmark::State& state) {
  const std::string folder = BenchFolder("engine-ctl-listen");
  auto gui = std::make_unique<larkspan::testing::EngineHarness>(folder);
  const int port = gui->StartGui();
  if (port <= 0 || larkspan::testing::UseUiPort(folder + "/ui.conf", port) != 0) {
    return state.SkipWithError("engine-ctl listen did not start");
  }
  for (auto _ : state) {
    if (!Burst()) return state.SkipWithError("a notification was not delivered");
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
  gui.reset();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_NotificationsToEngineCtlListen)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
