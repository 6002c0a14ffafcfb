// Test helper: a connection to a stand-in NAS as the wizard leaves it in
// the system database. Signed in from the test's own process (route and
// identity test, first sign-in, TLS off), stored without its password and
// marked linked in the system database that is open now (SystemDB).
#pragma once

#include <string>

#include "client/testing/engine-e2e.h"
#include "gui-data/system-db.h"
#include "lib/connection-info.h"
#include "libui/protocol-ui.h"
#include "libui/testing/standin-connection.h"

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

}  // namespace ui_testing
