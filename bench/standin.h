// The stand-in NAS for benchmarks: a server in a fresh temporary folder
// with the account "alice", its certificate trusted by the channels, and
// connection records of the engine that reach it directly, and one request
// of the engine's protocol client.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "client/core/connection.h"
#include "client/core/protocol-client.h"
#include "lib/channel/channel.h"
#include "lib/connection-info.h"
#include "lib/protocol/protocol-builder.h"
#include "tools/nas-server/nas-server.h"

namespace benchstandin {

class Standin {
 public:
  // `extra_files`: name and text of files to write into the data folder
  // before the server starts (views.conf, faults.conf).
  explicit Standin(const std::vector<std::pair<std::string, std::string>>& extra_files = {}) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "larkspan-client-bench-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data()) != nullptr ? tmpl : std::string();
    std::ofstream(dir_ + "/accounts.conf") << "alice plain:wonder\n";
    for (const auto& [name, text] : extra_files) std::ofstream(dir_ + "/" + name) << text;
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
  Standin(const Standin&) = delete;
  Standin& operator=(const Standin&) = delete;

  // Replaces faults.conf.
  void Faults(const std::string& text) { std::ofstream(dir_ + "/faults.conf") << text; }
  void Alive(int seconds) { Faults("alive=" + std::to_string(seconds) + "\n"); }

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

// One "query_user_info" over `conn`; the client's result.
inline int QueryUser(Connection& conn) {
  PStream stream;
  ProtocolClient client(&stream, conn);
  ProtocolFactory factory;
  factory.SetSession(conn.getConnectionInfo().session);
  PObject request, reply;
  factory.BuildProtocol("query_user_info", request);
  return client.Request(request, reply, 30);
}

}  // namespace benchstandin
