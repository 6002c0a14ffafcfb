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

#include <QDir>
#include <QString>

#include "gui-data/connection-entry.h"
#include "lib/platform/child-process.h"
#include "libui/app-folders.h"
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

  // A program tree of the windows' kind in the stand-in's folder: gui/data
  // with its db folder, and gui/Larkspan.app/conf with a default filter
  // that leaves nothing out.
  AppFolders MakeProgramFolders() const {
    AppFolders folders;
    folders.base = QString::fromStdString(dir_ + "/gui");
    folders.data = folders.base + "/data";
    folders.app = folders.base + "/Larkspan.app";
    QDir().mkpath(folders.data + "/db");
    QDir().mkpath(folders.app + "/conf");
    std::ofstream(folders.app.toStdString() + "/conf/blacklist.filter") << "# nothing left out\n";
    return folders;
  }

  // `nas-client mkdir REMOTE` in alice's home view, a process of its own
  // (sign-in with the password, one request), as a user runs it. False,
  // with what it said in `*error`, when it failed.
  bool NasClientMkdir(const std::string& remote, std::string* error) {
    const std::string client = std::string(LARKSPAN_BINARY_DIR) + "/bin/nas-client";
    platform::ProgramResult r;
    if (platform::RunProgram({"env", "LARKSPAN_PASSWORD=wonder", client, "--host", "127.0.0.1", "--port",
                              std::to_string(server_.port()), "--user", "alice", "--view", "1",
                              "--trust-on-first-use", "mkdir", remote},
                             "", &r) == 0 &&
        r.exit_code == 0) {
      return true;
    }
    *error = r.err;
    return false;
  }

 private:
  bool ok_ = false;
  std::string dir_;
  nas::NasServer server_;
  ConnectionEntry entry_;
};

}  // namespace benchstandin
