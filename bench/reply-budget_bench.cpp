// The engine's memory for replies in flight. Two workers (two threads with
// a protocol client each) ask the stand-in NAS over loopback at the same
// moment for a reply it makes as large as one reply's budget lets through:
// 250 MiB of body messages of 4 MiB buffers (the reply_bulk fault, made as
// they are sent, so the stand-in holds one buffer). shared:1 is the
// engine as it runs, its workers sharing ProtocolClient::EngineReplyBudget;
// shared:0 bounds each reply by its own budget only. Beside them, in the
// same run, two socat processes receive the same two replies' bytes from
// the same stand-in at the same moment: what moving the bytes costs.
//
// Counters: peak_over_base_MiB, the process's highest resident size during
// the two replies over its resident size before them (VmHWM after
// clear_refs, minus VmRSS); refused_per_round, the replies that failed;
// socat_peak_MiB, the larger of the two socat processes' peak resident
// sizes; socat_MiB_received, what each of them received.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "bench/standin.h"
#include "client/core/connection-manager.h"
#include "lib/protocol/memory-stream-io.h"
#include "lib/protocol/proto-common.h"

namespace {

using benchstandin::Standin;

constexpr uint64_t kReplyBytes = uint64_t{250} << 20;
constexpr int kWorkers = 2;

// A /proc/<pid>/status value in KiB ("VmHWM", "VmRSS"); 0 when unreadable.
long StatusKiB(const std::string& key, const std::string& pid = "self") {
  std::ifstream in("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
  }
  return 0;
}

std::string BulkFault() { return "reply_bulk.query_user_info=" + std::to_string(kReplyBytes) + "\n"; }

// One "query_user_info" over `conn`, taking from `budget`; its result.
int AskForBulk(Connection conn, SharedReplyBudget* budget) {
  PStream stream;
  ProtocolClient client(&stream, conn);
  client.SetSharedReplyBudget(budget);
  ProtocolFactory factory;
  factory.SetSession(conn.getConnectionInfo().session);
  PObject request, reply, reply_body;
  factory.BuildProtocol("query_user_info", request);
  return client.Request(request, PObject(), reply, reply_body, 120);
}

void BM_TwoWorkersReceiveBudgetSizedReplies(benchmark::State& state) {
  const bool shared = state.range(0) != 0;
  Standin standin;
  if (!standin.ok_) {
    state.SkipWithError("the stand-in did not start");
    return;
  }
  ConnectionManager& manager = ConnectionManager::getInstance();
  manager.clear();
  Connection conn;
  if (manager.add(standin.Record(1), ProxyInfo(), TunnelInfo()) != 0 || manager.get(1, conn) != 0) {
    state.SkipWithError("cannot add the connection");
    return;
  }
  (void)benchstandin::QueryUser(conn);  // no route yet: finds it
  if (manager.get(1, conn) != 0 || benchstandin::QueryUser(conn) != 0) {
    state.SkipWithError("the first request failed");
    return;
  }
  standin.Faults(BulkFault());
  SharedReplyBudget* budget = shared ? &ProtocolClient::EngineReplyBudget() : nullptr;
  double peak_mib = 0;
  int refused = 0;
  for (auto _ : state) {
    state.PauseTiming();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long base_kib = StatusKiB("VmRSS");
    state.ResumeTiming();
    std::vector<std::future<int>> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.push_back(std::async(std::launch::async, [conn, budget] { return AskForBulk(conn, budget); }));
    }
    for (auto& w : workers) refused += w.get() != 0 ? 1 : 0;
    state.PauseTiming();
    peak_mib = std::max(peak_mib, static_cast<double>(StatusKiB("VmHWM") - base_kib) / 1024.0);
    state.ResumeTiming();
  }
  state.counters["peak_over_base_MiB"] = peak_mib;
  state.counters["refused_per_round"] = static_cast<double>(refused) / static_cast<double>(state.iterations());
  if (shared) {
    state.counters["shared_budget_MiB"] = static_cast<double>(budget->size_bytes()) / (1 << 20);
  }
  conn.clear();
  manager.clear();
}
BENCHMARK(BM_TwoWorkersReceiveBudgetSizedReplies)->ArgName("shared")->Arg(1)->Arg(0)->Iterations(3)->UseRealTime();

// The request as a peer sends it: the legacy header, then the request
// message with the session.
std::string RequestBytes(const std::string& session) {
  const uint32_t magic = PROTO_MAGIC;
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((magic >> shift) & 0xFF));
  bytes.push_back(static_cast<char>(ProtoVersion()));
  bytes.push_back(static_cast<char>(SCMD_REQUEST));
  bytes.append(2, '\0');
  ProtocolFactory factory;
  factory.SetSession(session);
  PObject request;
  factory.BuildProtocol("query_user_info", request);
  MemoryStreamIO io;
  PStream stream;
  if (stream.Send(io, request) != 0) return {};
  return bytes + io.output();
}

struct PeerRun {
  bool ok = false;
  long peak_kib = 0;       // VmHWM, the last seen
  uint64_t received = 0;   // bytes of its standard output
};

// socat sending `request_file` to the stand-in and its reply to a pipe we
// count; it ends once the stand-in closes after the reply. Its peak is
// read from its own status as its output arrives (a wait's ru_maxrss would
// count the pages it shared with this process before its exec).
PeerRun RunSocat(const std::string& request_file, uint16_t port) {
  PeerRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(request_file.c_str(), O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(out[1], 1) < 0) _exit(127);
    close(out[0]);
    const std::string target = "TCP:127.0.0.1:" + std::to_string(port);
    execlp("socat", "socat", "-t", "120", "-", target.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  if (pid < 0) {
    close(out[0]);
    return run;
  }
  std::vector<char> buffer(1 << 20);
  const std::string id = std::to_string(pid);
  for (;;) {
    const ssize_t n = read(out[0], buffer.data(), buffer.size());
    if (n <= 0) break;
    // Its output comes after its exec: the status is socat's own.
    if (run.received == 0 || (run.received >> 24) != ((run.received + static_cast<uint64_t>(n)) >> 24)) {
      run.peak_kib = std::max(run.peak_kib, StatusKiB("VmHWM", id));
    }
    run.received += static_cast<uint64_t>(n);
  }
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return run;
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

void BM_SocatReceivesTheSameReplies(benchmark::State& state) {
  Standin standin;
  if (!standin.ok_) {
    state.SkipWithError("the stand-in did not start");
    return;
  }
  const std::string request_file = standin.dir_ + "/request.bin";
  std::ofstream(request_file, std::ios::binary) << RequestBytes(standin.session_);
  standin.Faults(BulkFault());
  long peak_kib = 0;
  uint64_t received = 0;
  for (auto _ : state) {
    std::vector<std::future<PeerRun>> peers;
    for (int w = 0; w < kWorkers; ++w) {
      peers.push_back(std::async(std::launch::async, [&] { return RunSocat(request_file, standin.server_.port()); }));
    }
    for (auto& p : peers) {
      const PeerRun run = p.get();
      if (!run.ok) {
        state.SkipWithError("socat failed");
        return;
      }
      peak_kib = std::max(peak_kib, run.peak_kib);
      received = run.received;
    }
  }
  state.counters["socat_peak_MiB"] = static_cast<double>(peak_kib) / 1024.0;
  state.counters["socat_MiB_received"] = static_cast<double>(received) / (1 << 20);
}
BENCHMARK(BM_SocatReceivesTheSameReplies)->Iterations(3)->UseRealTime();

}  // namespace
