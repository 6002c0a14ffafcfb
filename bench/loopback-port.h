// A loopback port free at the time of asking, for peers started by a
// benchmark (openssl s_server), in place of a fixed port another local
// user could already hold.
#pragma once

#include <string>

#include "lib/platform/socket.h"

namespace benchstandin {

inline std::string FreeLoopbackPort() {
  int port = 0;
  const platform::sockets::Handle h = platform::sockets::ListenLoopback(platform::sockets::Family::kIPv4, &port);
  if (h < 0) return "0";
  (void)platform::sockets::Close(h);
  return std::to_string(port);
}

}  // namespace benchstandin
