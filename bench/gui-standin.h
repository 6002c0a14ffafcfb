// The stand-in NAS for the GUI's benchmarks: a server in a fresh folder
// under the build tree with the account "alice", and a connection record
// of the windows' kind signed in to it over TLS once (its session and pin
// stored), as the wizard leaves it. The engine's benchmarks have their own
// in standin.h.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "gui-data/connection-entry.h"
#include "libui/protocol-ui.h"
#include "tools/nas-server/nas-server.h"

namespace benchstandin {

class GuiStandin {
 public:
  // `name` names the folder ("<name>-XXXXXX" under bench-tmp); a `build`
  // above 0 is the server build the record names before it signs in. ok()
  // is false when the folder, the server or the sign-in failed.
  explicit GuiStandin(const std::string& name, int build = 0) {
    const std::filesystem::path base = std::filesystem::path(LARKSPAN_BINARY_DIR) / "bench-tmp";
    std::error_code ec;
    std::filesystem::create_directories(base, ec);
    std::string tmpl = (base / (name + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir_ = tmpl;
    std::ofstream(dir_ + "/accounts.conf") << "alice plain:wonder\n";
    nas::ServerOptions options;
    options.data_dir = dir_;
    std::string error;
    if (server_.Start(options, &error) != 0) return;
    ConnectionInfo& c = entry_.conn_info;
    c.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
    c.server_name = c.server_ip = ustring("127.0.0.1");
    c.server_port = server_.port();
    c.username = ustring("alice");
    c.password = ustring("wonder");
    c.computer_name = ustring("bench-pc");
    c.use_ssl = true;
    c.ssl_allow_untrust = true;
    if (build > 0) c.version_info = {4, 2, build};
    ok_ = ProBHGetSvrAuth(&c, entry_.proxy_info, entry_.tunnel_info, "") == 0;
  }
  ~GuiStandin() {
    server_.Stop();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  GuiStandin(const GuiStandin&) = delete;
  GuiStandin& operator=(const GuiStandin&) = delete;

  bool ok() const { return ok_; }
  const std::string& dir() const { return dir_; }
  nas::NasServer& server() { return server_; }
  // The signed-in record; callers may read and use it, not replace it.
  ConnectionEntry& entry() { return entry_; }

 private:
  bool ok_ = false;
  std::string dir_;
  nas::NasServer server_;
  ConnectionEntry entry_;
};

}  // namespace benchstandin
