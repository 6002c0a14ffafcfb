// Test helper: a connection to a stand-in NAS as the wizard leaves it in
// the system database. Signed in from the test's own process (route and
// identity test, first sign-in), stored without its password and marked
// linked: over plain TCP in the system database that is open now
// (StoreLinkedConnection), or over TLS with one upload task in a root's
// own system database (StoreUploadTask).
#pragma once

#include <string>

#include <cstdint>
#include <filesystem>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/channel/channel.h"
#include "lib/connection-info.h"
#include "libui/protocol-ui.h"
#include "libui/testing/standin-connection.h"
#include "ui-backup/testing/ui-root.h"

namespace ui_testing {

// True with the stored record (its conn_id and session set) in `*out`
// (may be null); false when a step failed.
inline bool StoreLinkedConnection(const larkspan::testing::EngineE2E& nas, const std::string& computer_name,
                                  ConnectionInfo* out) {
  ConnectionInfo info = libui::testing::StandinConnection(nas);
  info.use_ssl = false;
  info.computer_name = ustring(computer_name);
  ProxyInfo proxy;
  TunnelInfo tunnel;
  VersionInfo version;
  if (ProCommonTestConnect(&info, &proxy, &tunnel, &version, nullptr) != 0) return false;
  if (ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), "") != 0 || info.session.empty()) return false;
  info.password = ustring();
  info.linked = 1;
  if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) != 0) return false;
  if (SystemDB::setLinkByConnection(info.conn_id, 1) != 0) return false;
  if (out != nullptr) *out = info;
  return true;
}

// Signs in to the stand-in at 127.0.0.1:`port` over TLS (route test,
// sign-in, the server's identity) and stores the linked connection with one
// one-way upload task of `local` in the root's system database, as the
// wizard does; `language`, unless empty, as the stored UI language, as the
// welcome page does; `remote_path`, the task's folder inside the view (the
// view's root unless given; the local folder's own path mirrors it there, as
// the explorer's restores expect). The task's id, or 0.
inline uint64_t StoreUploadTask(const UiRoot& root, const larkspan::testing::EngineE2E& nas, int port,
                                const std::string& local, const std::string& computer_name,
                                const std::string& language = "", const std::string& remote_path = "/") {
  std::filesystem::create_directories(root.data("db"));
  if (SystemDB::initialize(ustring(root.data("db/sys.sqlite"))) != 0) return 0;
  Channel::SetVerifyCAPath(ustring(nas.nas_data() + "/cert.pem"));
  ConnectionInfo info = libui::testing::StandinConnection(nas);
  info.server_name = ustring("127.0.0.1:" + std::to_string(port));
  info.server_port = port;
  info.use_ssl = true;
  info.computer_name = ustring(computer_name);
  ProxyInfo proxy;
  TunnelInfo tunnel;
  VersionInfo unused;
  uint64_t task_id = 0;
  ConnectionEntry signed_in;
  if ((language.empty() || SystemDB::setLanguageOptions(ustring(language)) == 0) &&
      ProCommonTestConnect(&info, &proxy, &tunnel, &unused, nullptr) == 0 &&
      ProBHGetSvrAuth(&info, ProxyInfo(), TunnelInfo(), "") == 0 && !info.session.empty() &&
      !info.ssl_signature.empty() && ((signed_in.conn_info = info), true) &&
      ProCommonTestConnect(signed_in, true, &info.version_info, nullptr) == 0) {
    info.password = ustring();
    if (SystemDB::setConnectionEntry(info, ProxyInfo(), TunnelInfo()) == 0 &&
        SystemDB::setLinkByConnection(info.conn_id, 1) == 0) {
      SessionInfo task;
      task.conn_id = info.conn_id;
      task.view_id = larkspan::testing::EngineE2E::kHomeView;
      task.node_id = larkspan::testing::EngineE2E::kHomeView;
      task.share_name = ustring("home");
      task.remote_path = ustring(remote_path);
      task.sync_folder = ustring(local);
      task.sync_direction = 1;
      if (SystemDB::addNewSessionInfo(task) == 0) task_id = task.id;
    }
  }
  SystemDB::deinitialize();
  return task_id;
}

}  // namespace ui_testing
