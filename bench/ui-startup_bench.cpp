// larkspan-ui's start, warm (the programs and libraries in the page cache),
// on an Xvfb of the run's own, beside a bare Qt widgets program:
//  - BM_LarkspanUiToEventLoop: from the start of the real program, in a
//    root of its own with two stored connections, to its "event loop
//    running" line in the log (polled every millisecond); the services and
//    the engine then start; the program is ended after the engine answers,
//    outside the timing;
//  - BM_BareWidgetsToEventLoop: from the start of bench/bare-widgets to
//    its "ready" line;
//  - BM_FirstWindowRounds: from the start to the first mapped window, as a
//    client of the display sees it, in interleaved rounds of three starts
//    on a display with a notification area (trayer): the bare program (its
//    window), larkspan-ui's first start in an empty root (the wizard's
//    window; the tray icon's too, which comes earlier) and its start in a
//    root with a linked connection (the tray icon, the first window it
//    shows there); each counter the median over the rounds, with each
//    program's peak resident memory once it settled (the bare program
//    kept running, larkspan-ui after its event loop ran, its relay started
//    and, linked, the engine answered). With --peer_stage=DIR (another
//    build's staged program tree, the folder that holds its Larkspan.app)
//    each round also starts that tree's larkspan-ui in both cases, right
//    after this one's, for before-and-after figures from one run
//    ("peer_..." counters).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>

#include <chrono>
#include <csignal>
#include <string>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "bench/first-map-watch.h"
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

// The peak resident memory of `pid` in MiB (VmHWM), 0 when unknown.
double PeakResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string g_peer_stage;  // --peer_stage: another build's staged tree; empty: none

// A root as an installation has it: the staged pictures and icons beside
// the programs, all of `stage` (empty: this build's).
void LinkProgramTree(const ui_testing::UiRoot& root, const std::string& stage_dir = "") {
  namespace fs = std::filesystem;
  const fs::path stage = fs::path(stage_dir.empty() ? std::string(LARKSPAN_STAGE_DIR) : stage_dir) / "Larkspan.app";
  if (!stage_dir.empty()) {
    for (const char* program : {"larkspan-ui", "larkspan-daemon", "larkspan-connect"}) {
      fs::remove(root.bin(program));
      fs::copy_file(stage / "bin" / program, root.bin(program));
      fs::permissions(root.bin(program), fs::perms::owner_all, fs::perm_options::add);
    }
  }
  fs::create_directory_symlink(stage / "images", root.app() + "/images");
  fs::create_directory_symlink(stage / "share", root.app() + "/share");
}

// A stored connection, as a linked computer has it.
void StoreConnection(const ui_testing::UiRoot& root) {
  std::filesystem::create_directories(root.data("db"));
  if (SystemDB::initialize(ustring(root.data("db/sys.sqlite"))) != 0) std::abort();
  ConnectionInfo info;
  info.server_name = ustring("127.0.0.1:1");
  info.server_ip = ustring("127.0.0.1");
  info.server_port = 1;
  info.username = ustring("u");
  if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) != 0) std::abort();
  SystemDB::deinitialize();
}

bool IsTrayIcon(const larkspan::bench::MappedWindow& w) { return !w.top_level && w.width <= 64; }
bool IsTopLevel(const larkspan::bench::MappedWindow& w) { return w.top_level && w.width >= 200; }

struct StartFigures {
  std::vector<double> first_ms;   // the first window of any kind
  std::vector<double> window_ms;  // the window the case is about
  std::vector<double> peak_mib;
};

void BM_FirstWindowRounds(benchmark::State& state) {
  larkspan::testing::XvfbDisplay display;
  if (!display.Start()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  platform::testing::ChildProcess trayer;
  if (!trayer.Start("env DISPLAY=" + display.display() +
                    " trayer --edge top --align right --widthtype pixel --width 120 --height 32"
                    " --transparent false --tint 0x404040 >/dev/null 2>&1")) {
    state.SkipWithError("no trayer");
    return;
  }
  if (!PollFor([&] {
        return !platform::testing::RunAndCapture("DISPLAY=" + display.display() +
                                                 " timeout 5 xdotool search --class trayer")
                    .empty();
      })) {
    state.SkipWithError("trayer shows no window");
    return;
  }
  larkspan::bench::FirstMapWatch watch(display.display());
  if (!watch.ok()) {
    state.SkipWithError("cannot watch the display");
    return;
  }
  const std::string bare = std::string(LARKSPAN_BINARY_DIR) + "/bench/bare-widgets --stay";
  ui_testing::UiRoot linked("first-window-linked");
  LinkProgramTree(linked);
  StoreConnection(linked);
  const bool with_peer = !g_peer_stage.empty();
  ui_testing::UiRoot peer_linked("first-window-linked-peer");
  if (with_peer) {
    LinkProgramTree(peer_linked, g_peer_stage);
    StoreConnection(peer_linked);
  }
  StartFigures bare_figures;
  StartFigures wizard_figures;
  StartFigures linked_figures;
  StartFigures peer_wizard_figures;
  StartFigures peer_linked_figures;
  const int rounds = static_cast<int>(state.range(0));

  auto start_bare = [&](StartFigures* figures) {
    platform::testing::ChildProcess child;
    watch.Arm();
    if (!child.Start("env DISPLAY=" + display.display() + " " + bare)) std::abort();
    larkspan::bench::MappedWindow w;
    if (!watch.WaitFor(static_cast<uint32_t>(child.pid()), IsTopLevel, 60000, &w)) std::abort();
    std::string line;
    if (!child.WaitForLine("ready", &line)) std::abort();
    if (figures != nullptr) {
      figures->first_ms.push_back(w.after_ms);
      figures->window_ms.push_back(w.after_ms);
      figures->peak_mib.push_back(PeakResidentMiB(child.pid()));
    }
    child.Signal(SIGTERM);
    (void)child.Wait();
  };
  // `wanted`: the window of the case; the engine's answer is awaited when
  // `engine_log` is given.
  auto start_ui = [&](const ui_testing::UiRoot& root, bool (*wanted)(const larkspan::bench::MappedWindow&),
                      bool with_engine, StartFigures* figures) {
    const std::string engine_log = root.path("log/daemon.log");
    const size_t engine_log_before = larkspan::testing::EngineHarness::ReadUtf16File(engine_log).size();
    const size_t loops_before = root.CountInLog("event loop running");
    const size_t relays_before = root.CountInLog("starting punch daemon");
    ui_testing::UiProcess ui;
    watch.Arm();
    if (!ui.Start(root, display.display())) std::abort();
    const auto pid = static_cast<uint32_t>(ui.pid());
    larkspan::bench::MappedWindow first;
    if (!watch.WaitFor(pid, [](const larkspan::bench::MappedWindow&) { return true; }, 60000, &first)) std::abort();
    larkspan::bench::MappedWindow w;
    if (!watch.WaitFor(pid, wanted, 60000, &w)) std::abort();
    if (!PollFor([&] {
          return root.CountInLog("event loop running") > loops_before &&
                 root.CountInLog("starting punch daemon") > relays_before;
        })) {
      std::abort();
    }
    if (with_engine) {
      (void)PollFor([&] {
        const std::string log = larkspan::testing::EngineHarness::ReadUtf16File(engine_log);
        return log.find("get_status", engine_log_before) != std::string::npos;
      });
    }
    if (figures != nullptr) {
      figures->first_ms.push_back(first.after_ms);
      figures->window_ms.push_back(w.after_ms);
      figures->peak_mib.push_back(PeakResidentMiB(ui.pid()));
    }
    ui.Signal(SIGTERM);
    (void)ui.WaitExit(120000);
  };
  auto start_wizard = [&](const std::string& stage, StartFigures* figures) {
    ui_testing::UiRoot fresh("first-window-wizard");
    LinkProgramTree(fresh, stage);
    start_ui(fresh, IsTopLevel, false, figures);
  };

  // One of each first, untimed: the programs and libraries into the page
  // cache, the linked roots' data upgraded once.
  start_bare(nullptr);
  start_wizard("", nullptr);
  start_ui(linked, IsTrayIcon, true, nullptr);
  if (with_peer) {
    start_wizard(g_peer_stage, nullptr);
    start_ui(peer_linked, IsTrayIcon, true, nullptr);
  }
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      start_bare(&bare_figures);
      start_wizard("", &wizard_figures);
      if (with_peer) start_wizard(g_peer_stage, &peer_wizard_figures);
      start_ui(linked, IsTrayIcon, true, &linked_figures);
      if (with_peer) start_ui(peer_linked, IsTrayIcon, true, &peer_linked_figures);
    }
    state.SetIterationTime(Median(wizard_figures.window_ms) / 1000.0);
  }
  state.counters["bare_window_ms"] = Median(bare_figures.window_ms);
  state.counters["bare_peak_mib"] = Median(bare_figures.peak_mib);
  state.counters["wizard_first_ms"] = Median(wizard_figures.first_ms);
  state.counters["wizard_window_ms"] = Median(wizard_figures.window_ms);
  state.counters["wizard_peak_mib"] = Median(wizard_figures.peak_mib);
  state.counters["linked_tray_ms"] = Median(linked_figures.window_ms);
  state.counters["linked_peak_mib"] = Median(linked_figures.peak_mib);
  if (with_peer) {
    state.counters["peer_wizard_first_ms"] = Median(peer_wizard_figures.first_ms);
    state.counters["peer_wizard_window_ms"] = Median(peer_wizard_figures.window_ms);
    state.counters["peer_wizard_peak_mib"] = Median(peer_wizard_figures.peak_mib);
    state.counters["peer_linked_tray_ms"] = Median(peer_linked_figures.window_ms);
    state.counters["peer_linked_peak_mib"] = Median(peer_linked_figures.peak_mib);
  }
  trayer.Signal(SIGTERM);
  (void)trayer.Wait();
}
BENCHMARK(BM_FirstWindowRounds)->Arg(9)->ArgName("rounds")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kPeerFlag = "--peer_stage=";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kPeerFlag, std::strlen(kPeerFlag)) == 0) {
      g_peer_stage = argv[i] + std::strlen(kPeerFlag);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
