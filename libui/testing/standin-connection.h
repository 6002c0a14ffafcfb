// Test helper: the record of a direct loopback connection to a stand-in NAS
// as the connection page fills it before its route test (address and port,
// the stand-in's account and password); callers add TLS, the computer name
// and whatever else their case needs.
#pragma once

#include <string>

#include "client/testing/engine-e2e.h"
#include "lib/connection-info.h"

namespace libui::testing {

inline ConnectionInfo StandinConnection(const larkspan::testing::EngineE2E& nas) {
  ConnectionInfo info;
  info.c_mode = AutoConnectResult::METHOD_DIRECT_LAN;
  info.server_name = ustring("127.0.0.1:" + std::to_string(nas.nas_port()));
  info.server_ip = ustring("127.0.0.1");
  info.server_port = nas.nas_port();
  info.username = ustring(larkspan::testing::EngineE2E::kUser);
  info.password = ustring(nas.password());
  return info;
}

}  // namespace libui::testing
