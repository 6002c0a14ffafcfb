// Test helper: two channels joined on loopback, `client` opened by
// address and `server` adopting the accepted socket.
#pragma once

#include <cstddef>

#include "lib/channel/channel.h"
#include "lib/platform/socket.h"

namespace larkspan::testing {

struct ChannelPair {
  static constexpr size_t kCapacity = 81920;

  ChannelPair() : client(kCapacity), server(kCapacity) {
    namespace sk = platform::sockets;
    listener = sk::ListenLoopback(sk::Family::kIPv4, &port);
    if (listener < 0) return;
    opened = client.Open("127.0.0.1", port);
    const int accepted = sk::Accept(listener);
    if (accepted >= 0) adopted = server.Open(accepted, true);
  }
  ~ChannelPair() { platform::sockets::Close(listener); }
  ChannelPair(const ChannelPair&) = delete;
  ChannelPair& operator=(const ChannelPair&) = delete;
  bool ok() const { return opened == 0 && adopted == 0; }

  Channel client;
  Channel server;
  int listener = -1;
  int port = 0;
  int opened = -1;
  int adopted = -1;
};

}  // namespace larkspan::testing
