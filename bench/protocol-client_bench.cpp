// Requests per second of the engine's protocol client against the stand-in
// NAS over loopback TLS: channels kept alive between requests against a
// server that closes the channel after every reply (TCP, TLS and "connect"
// for every request). The counter tcp_per_1000_requests is the stand-in's
// count of accepted connections per 1,000 requests.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "client/core/connection-manager.h"
#include "client/core/protocol-client.h"
#include "lib/channel/channel.h"
#include "lib/protocol/protocol-builder.h"
#include "tools/nas-server/nas-server.h"

namespace {

class Standin {
 public:
  Standin() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "larkspan-client-bench-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
    std::ofstream(dir_ + "/accounts.conf") << "alice plain:wonder\n";
    nas::ServerOptions options;
    options.data_dir = dir_;
    std::string error;
    ok_ = server_.Start(options, &error) == 0;
    Channel::SetVerifyCAPath(ustring(server_.cert_path()));
    session_ = server_.NewSession("alice");
  }
  ~Standin() {
    server_.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  void Alive(int seconds) { std::ofstream(dir_ + "/faults.conf") << "alive=" << seconds << "\n"; }

  ConnectionInfo Record(uint64_t id) {
    ConnectionInfo info;
    info.conn_id = id;
    info.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    info.server_name = info.server_ip = "127.0.0.1";
    info.server_port = server_.port();
    info.find_connection = false;
    info.session = session_;
    info.bh_id = server_.storage().database_id();
    info.version_info = {4, 2, 4421};
    return info;
  }

  bool ok_ = false;
  std::string dir_;
  nas::NasServer server_;
  std::string session_;
};

int Query(Connection& conn) {
  PStream stream;
  ProtocolClient client(&stream, conn);
  ProtocolFactory factory;
  factory.SetSession(conn.getConnectionInfo().session);
  PObject request, reply;
  factory.BuildProtocol("query_user_info", request);
  return client.Request(request, reply, 30);
}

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
  (void)Query(conn);  // no route yet: finds it
  if (manager.get(1, conn) != 0 || Query(conn) != 0) {
    state.SkipWithError("the first request failed");
    return;
  }
  const uint64_t accepted = standin.server_.counters().Get().accepted_connections;
  for (auto _ : state) {
    if (Query(conn) != 0) {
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
