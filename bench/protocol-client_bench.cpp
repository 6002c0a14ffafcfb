// Requests per second of the engine's protocol client against the stand-in
// NAS over loopback TLS: channels kept alive between requests against a
// server that closes the channel after every reply (TCP, TLS and "connect"
// for every request). The counter tcp_per_1000_requests is the stand-in's
// count of accepted connections per 1,000 requests.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/standin.h"
#include "client/core/connection-manager.h"

namespace {

using benchstandin::QueryUser;
using benchstandin::Standin;

void BM_RequestsOverLoopbackTls(benchmark::State& state) {
  const bool reconnect = state.range(0) != 0;
  Standin standin;
  if (!standin.ok_) {
    state.SkipWithError("the stand-in did not start");
    return;
  }
  standin.Alive(reconnect ? 0 : 30);
  ConnectionManager& manager = ConnectionManager::getInstance();
  manager.clear();
  const ConnectionInfo info = standin.Record(1);
  Connection conn;
  if (manager.add(info, ProxyInfo(), TunnelInfo()) != 0 || manager.get(1, conn) != 0) {
    state.SkipWithError("cannot add the connection");
    return;
  }
  (void)QueryUser(conn);  // no route yet: finds it
  if (manager.get(1, conn) != 0 || QueryUser(conn) != 0) {
    state.SkipWithError("the first request failed");
    return;
  }
  const uint64_t accepted = standin.server_.counters().Get().accepted_connections;
  for (auto _ : state) {
    if (QueryUser(conn) != 0) {
      state.SkipWithError("a request failed");
      break;
    }
  }
  const double connections =
      static_cast<double>(standin.server_.counters().Get().accepted_connections - accepted);
  state.SetItemsProcessed(state.iterations());
  state.counters["tcp_per_1000_requests"] = connections * 1000.0 / static_cast<double>(state.iterations());
  conn.clear();
  manager.clear();
}
BENCHMARK(BM_RequestsOverLoopbackTls)->ArgName("reconnect")->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
