// Test peer: nginx serving plain HTTP on a loopback port of its own, one
// process in a folder of its own, its access log one request line per
// request. It stands for "some other TCP service" at an address where a
// client of ours expects a NAS: it answers a request it cannot read at
// once (400) and closes.
//
// One object per peer; used by the thread that made it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/testing/temp-dir.h"
#include "quilproxy/lib/testing/proxy-peers.h"

namespace proxytest {

class HttpPeer {
 public:
  // False when nginx is missing or does not listen within `ceiling_ms`.
  bool Start(int ceiling_ms = 30000);
  uint16_t port() const { return port_; }
  // The request lines logged so far, in order.
  std::vector<std::string> Requests() const;

 private:
  larkspan::testing::TempDir dir_{"http-peer"};
  ChildProcess child_;
  uint16_t port_ = 0;
};

// The nginx program: on the PATH, else /usr/sbin/nginx; "" when neither.
std::string NginxProgramPath();

}  // namespace proxytest
