// Channel to the server through the relay service's tunnel endpoint: TCP and
// TLS to the endpoint, the tunnel handshake naming the target, then the TLS
// layer is dropped and the connection carries the relayed raw byte stream.
// End-to-end TLS with the server is a later ConvertToSSLChannel.
// Thread contract as Channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/channel/channel.h"
#include "lib/connection-info.h"

namespace cat {
class BufferedIOBase;
class SslSocket;
}  // namespace cat

class TunnelChannel : public Channel {
 public:
  // Capacity 81920; copies the endpoint's address and port (use_tunnel is
  // not looked at).
  explicit TunnelChannel(const TunnelInfo& tunnel);
  ~TunnelChannel() override;

  // 0; ERR_INVAL for a null target or a negative port; ERR_IO when the
  // endpoint (a literal address) cannot be reached, TLS with it fails, or
  // the handshake does not report the splice (status other than 0, no
  // status, closed or silent endpoint, or the request cannot be written).
  int Open(const char* ip, int port) override;
  using Channel::Open;
  void Close() override;

  // Runs the tunnel handshake over the open plain connection in `*bio`:
  // hands it to `tls` (TLS with the endpoint), asks for `ip`:`port`, and
  // always hands the connection back to `*bio`. 0, or ERR_IO after logging
  // under `source` ("tunnel_channel" / "proxy_tunnel_channel").
  static int HandshakeOverTls(std::unique_ptr<cat::BufferedIOBase>* bio, std::unique_ptr<cat::SslSocket> tls,
                              const char* ip, int port, long step_seconds, long step_microseconds,
                              uint32_t channel_timeout, const char* source);

 protected:
  std::string tunnel_address;
  uint16_t tunnel_port = 0;
};
