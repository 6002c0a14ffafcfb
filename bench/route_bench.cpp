// Time to route on loopback: the connection finder from input to a tested
// route, for a plain address and for a relay-service id answered by the
// stand-in relay service. The manager wakes as soon as a test ends, so
// these figures sit well below the once-a-second polling floor that a
// plain sleep between completeness checks would impose.
#include <benchmark/benchmark.h>

#include "lib/autoconn.h"
#include "lib/conn-finder.h"
#include "lib/fernlink.h"
#include "lib/testing/route-test-peers.h"
#include "tools/relay-service/relay-service.h"

namespace {

void BM_RouteToAddress(benchmark::State& state) {
  routetest::StandInNas nas;
  if (!nas.Start(routetest::NasOptions())) {
    state.SkipWithError("no loopback server");
    return;
  }
  const std::string input = "127.0.0.1:" + std::to_string(nas.port());
  for (auto _ : state) {
    ConnectionFinder finder;
    AutoConnectResult r;
    if (finder.FindConnection(input, r) != 0) state.SkipWithError("no route");
  }
}
BENCHMARK(BM_RouteToAddress)->Unit(benchmark::kMillisecond);

void BM_RouteToRelayId(benchmark::State& state) {
  routetest::NasOptions o;
  o.server_id = "localhost";
  routetest::StandInNas nas;
  relayservice::RelayService relay;
  std::string error;
  if (!nas.Start(o) || !relay.Start(relayservice::ServiceOptions()) ||
      !relay.LoadText(R"({"servers": {"localhost": {"errno": 0, "server": {"serverID": "localhost",
          "interface": [{"name": "eth0", "ip": "127.0.0.1"}]}, "service": {"port": )" +
                          std::to_string(nas.port()) + "}}}}",
                      {}, &error)) {
    state.SkipWithError("no loopback peers");
    return;
  }
  FernlinkSettings s;
  s.global_endpoint = relay.endpoint();
  s.allow_plain_http = true;
  Fernlink::SetSettings(s);
  for (auto _ : state) {
    ConnectionFinder finder;
    AutoConnectResult r;
    if (finder.FindConnection("localhost", r) != 0) state.SkipWithError("no route");
  }
}
BENCHMARK(BM_RouteToRelayId)->Unit(benchmark::kMillisecond);

}  // namespace
