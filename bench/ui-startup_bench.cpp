// larkspan-ui's start, warm (the programs and libraries in the page cache),
// on an Xvfb of the run's own, beside a bare Qt widgets program:
//  - BM_LarkspanUiToEventLoop: from the start of the real program, in a
//    root of its own with two stored connections, to its "event loop
//    running" line in the log (polled every millisecond); the services and
//    the engine then start; the program is ended after the engine answers,
//    outside the timing;
//  - BM_BareWidgetsToEventLoop: from the start of bench/bare-widgets to
//    its "ready" line.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>

#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "lib/testing/xvfb-display.h"
#include "ui-backup/testing/ui-root.h"

namespace {

using Clock = std::chrono::steady_clock;

larkspan::testing::XvfbDisplay& Display() {
  static larkspan::testing::XvfbDisplay* display = [] {
    auto* d = new larkspan::testing::XvfbDisplay;
    if (!d->Start()) std::abort();
    return d;
  }();
  return *display;
}

bool PollFor(const std::function<bool()>& done, int ceiling_ms = 60000) {
  for (int waited_us = 0; waited_us < ceiling_ms * 1000; waited_us += 1000) {
    if (done()) return true;
    usleep(1000);
  }
  return done();
}

void BM_LarkspanUiToEventLoop(benchmark::State& state) {
  ui_testing::UiRoot root("ui-startup-bench");
  std::filesystem::create_directories(root.data("db"));
  if (SystemDB::initialize(ustring(root.data("db/sys.sqlite"))) != 0) std::abort();
  for (int i = 1; i <= 2; ++i) {
    ConnectionInfo info;
    info.server_name = ustring("127.0.0.1:" + std::to_string(i));
    info.server_ip = ustring("127.0.0.1");
    info.server_port = i;
    info.username = ustring("u");
    if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) != 0) std::abort();
  }
  SystemDB::deinitialize();
  const std::string engine_log = root.path("log/daemon.log");
  size_t starts = 0;
  auto run_once = [&](benchmark::State* timed) {
    const size_t engine_log_before = larkspan::testing::EngineHarness::ReadUtf16File(engine_log).size();
    ui_testing::UiProcess ui;
    const auto begin = Clock::now();
    if (!ui.Start(root, Display().display())) std::abort();
    if (!PollFor([&] { return root.CountInLog("event loop running") > starts; })) std::abort();
    const auto end = Clock::now();
    ++starts;
    if (timed != nullptr) timed->SetIterationTime(std::chrono::duration<double>(end - begin).count());
    // An engine that has not announced its port cannot be sent "stop".
    (void)PollFor([&] {
      const std::string log = larkspan::testing::EngineHarness::ReadUtf16File(engine_log);
      return log.find("get_status", engine_log_before) != std::string::npos;
    });
    ui.Signal(SIGTERM);
    (void)ui.WaitExit(120000);
  };
  run_once(nullptr);  // warm
  for (auto _ : state) run_once(&state);
}
BENCHMARK(BM_LarkspanUiToEventLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareWidgetsToEventLoop(benchmark::State& state) {
  const std::string program = std::string(LARKSPAN_BINARY_DIR) + "/bench/bare-widgets";
  auto run_once = [&](benchmark::State* timed) {
    platform::testing::ChildProcess child;
    const auto begin = Clock::now();
    if (!child.Start("env DISPLAY=" + Display().display() + " " + program)) std::abort();
    std::string line;
    if (!child.WaitForLine("ready", &line)) std::abort();
    const auto end = Clock::now();
    if (timed != nullptr) timed->SetIterationTime(std::chrono::duration<double>(end - begin).count());
    (void)child.Wait();
  };
  run_once(nullptr);
  for (auto _ : state) run_once(&state);
}
BENCHMARK(BM_BareWidgetsToEventLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
