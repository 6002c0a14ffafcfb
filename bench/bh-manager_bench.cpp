// The GUI's registry of connections and tasks: the overall status at 10
// connections of 1,000 tasks each (goal: under 1 ms, it is recomputed after
// every status reply), and how long the caller waits while a connection's
// share monitor is stopped in the middle of a listing that the stand-in NAS
// holds unanswered (the abort flag ends it; the request's time-out is
// 60 s).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <thread>

#include "gui-data/connection-entry.h"
#include "gui-data/session-info.h"
#include "lib/platform/clock.h"
#include "libui/bh-manager.h"
#include "libui/connection-obj.h"
#include "libui/protocol-ui.h"
#include "libui/ui-pause-cache.h"
#include "tools/nas-server/nas-server.h"

namespace {

std::string BenchDir(const char* name) {
  const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
  std::filesystem::create_directories(base);
  std::string tmpl = (base / (std::string(name) + "-XXXXXX")).string();
  return mkdtemp(tmpl.data()) == nullptr ? std::string() : tmpl;
}

// Nothing listens on this loopback port: the monitors' listings fail at
// once and they sleep.
ConnectionEntry Unreachable(uint64_t conn_id) {
  ConnectionEntry e;
  e.conn_info.conn_id = conn_id;
  e.conn_info.server_name = e.conn_info.server_ip = ustring("127.0.0.1");
  e.conn_info.server_port = 1;
  return e;
}

void BM_SystemStatus(benchmark::State& state) {
  const int connections = static_cast<int>(state.range(0));
  const int tasks_each = static_cast<int>(state.range(1));
  UIPauseCache cache;
  BHManager reg(&cache, &platform::MonotonicMs);
  uint64_t task_id = 1;
  for (int c = 1; c <= connections; ++c) {
    reg.addConnection(Unreachable(c));
    cache.registerSession(c, 1000000 + c);
    cache.setConnectionState(c, UIPauseCache::kResumeWished);
    for (int t = 0; t < tasks_each; ++t, ++task_id) {
      SessionInfo s;
      s.id = task_id;
      s.conn_id = c;
      reg.addSession(s);
      cache.registerSession(c, task_id);
    }
  }
  int status = 0;
  for (auto _ : state) {
    status = reg.getSystemStatus();
    benchmark::DoNotOptimize(status);
  }
  state.counters["status"] = status;
  reg.clear();
}
BENCHMARK(BM_SystemStatus)->Args({1, 100})->Args({10, 1000})->Unit(benchmark::kMicrosecond);

// The stand-in in this process, its account signed in once; then every
// request is held.
class HeldServer {
 public:
  HeldServer() {
    dir_ = BenchDir("registry");
    if (dir_.empty()) return;
    std::ofstream(dir_ + "/accounts.conf") << "alice plain:wonder\n";
    nas::ServerOptions options;
    options.data_dir = dir_;
    std::string error;
    if (server_.Start(options, &error) != 0) return;
    ConnectionInfo& c = entry_.conn_info;
    c.conn_id = 1;
    c.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    c.server_name = c.server_ip = ustring("127.0.0.1");
    c.server_port = server_.port();
    c.username = ustring("alice");
    c.password = ustring("wonder");
    c.computer_name = ustring("bench-pc");
    c.use_ssl = true;
    c.ssl_allow_untrust = true;
    if (ProBHGetSvrAuth(&c, entry_.proxy_info, entry_.tunnel_info, "") != 0) return;
    std::ofstream(dir_ + "/faults.conf") << "hold=1\n";
    ok_ = true;
  }
  ~HeldServer() {
    server_.Stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  bool ok_ = false;
  std::string dir_;
  nas::NasServer server_;
  ConnectionEntry entry_;
};

// Each iteration starts the monitor, lets its listing reach the hold and
// times the stop alone.
void BM_StopShareMonitorDuringHeldListing(benchmark::State& state) {
  HeldServer server;
  if (!server.ok_) {
    state.SkipWithError("the stand-in did not come up");
    return;
  }
  ConnectionObj obj(server.entry_, 0);
  for (auto _ : state) {
    obj.startShareMonitor();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    obj.stopShareMonitor();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_StopShareMonitorDuringHeldListing)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
