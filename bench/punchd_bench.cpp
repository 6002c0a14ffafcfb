// The connection relay program's control port and its punch, on loopback:
// "GetStatus" round trips to the real larkspan-connect beside the same bare
// IPCSender exchange with the scripted FakePunchd (what the program's queue
// and control thread add), and "Connect" to status 3 ("Punched") through
// the stand-in relay service, echo servers and NAS relay end (goal: under
// 1 s; the NAS end waits 500 ms before its rendezvous).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "client/punchd/testing/punchd-program.h"
#include "client/punchd/testing/relay-rig.h"
#include "lib/ipc.h"
#include "lib/testing/route-test-peers.h"

namespace {

PObject StatusRequest() {
  PObject request;
  request["action"] = "GetStatus";
  request["server_id"] = "nobody";
  return request;
}

void BM_GetStatusRealProgram(benchmark::State& state) {
  // The levels of an installation: the program logs warnings and errors only.
  punchdtest::PunchdProgram program(true, "");
  if (!program.Start("127.0.0.1:1")) {
    state.SkipWithError("larkspan-connect did not start");
    return;
  }
  const PObject request = StatusRequest();
  for (auto _ : state) {
    int rc = 0;
    const PObject reply = program.Ask(request, &rc);
    if (rc != 0 || !reply.hasMember("status_code")) state.SkipWithError("no reply");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStatusRealProgram)->Unit(benchmark::kMicrosecond);

void BM_GetStatusFakePunchd(benchmark::State& state) {
  routetest::FakePunchd punchd;
  if (!punchd.Start([](const PObject&) {
        PObject reply;
        reply["ret"] = static_cast<int32_t>(0);
        reply["status_code"] = static_cast<int32_t>(0);
        reply["status_msg"] = "Disconnected (or not connected ever)";
        reply["ack"] = "ok";
        return reply;
      })) {
    state.SkipWithError("no fake control port");
    return;
  }
  const PObject request = StatusRequest();
  for (auto _ : state) {
    IPCSender sender;
    PObject reply;
    // The owner check the program's clients make, as PunchdProgram::Ask does.
    if (sender.connectToUser(punchd.port(), getuid()) != 0 || sender.send(request, true, reply) != 0)
      state.SkipWithError("no reply");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetStatusFakePunchd)->Unit(benchmark::kMicrosecond);

void BM_ConnectToPunched(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<punchdtest::RelayRig>();
    auto program = std::make_unique<punchdtest::PunchdProgram>();
    std::string error;
    if (!rig->Start(&error) || !program->Start(rig->global())) {
      state.SkipWithError("peers did not start");
      return;
    }
    PObject connect;
    connect["action"] = "Connect";
    connect["serverId"] = punchdtest::kServerId;
    connect["bhExternalIp"] = "127.0.0.1";
    connect["udpPunchPort"] = static_cast<uint32_t>(rig->punch_port());
    const PObject status = [] {
      PObject request;
      request["action"] = "GetStatus";
      request["server_id"] = punchdtest::kServerId;
      return request;
    }();
    state.ResumeTiming();
    if (program->Ask(connect)["ret"].asInt32() != 0) state.SkipWithError("Connect refused");
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (program->Ask(status)["status_code"].asInt32() != 3) {
      if (std::chrono::steady_clock::now() > until) {
        state.SkipWithError("no punch");
        break;
      }
    }
    state.PauseTiming();
    program.reset();
    rig.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ConnectToPunched)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
