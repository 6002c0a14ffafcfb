// Channels that reach the server through an HTTP proxy (CONNECT, with the
// proxy's authentication) and through a proxy and then the relay tunnel.
//
// After a successful Open(ip, port) the channel is a plain channel carrying
// the raw byte stream to the target; end-to-end TLS is a later
// ConvertToSSLChannel, as on a direct channel. Reading, writing and TLS are
// those of Channel. Thread contract as Channel: one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "lib/channel/channel.h"
#include "lib/connection-info.h"
#include "quilproxy/lib/quilproxyclient.h"

// The proxy library's scheme for a record's scheme (automatic for any value
// outside the named ones).
[[nodiscard]] PROXY_AUTH_TYPE ConvertAuthType(ProxyInfo::AuthType type);

class ProxyChannel : public Channel {
 public:
  // Capacity 81920; copies the proxy address, port, scheme and account
  // (the two flags of the record are not looked at).
  explicit ProxyChannel(const ProxyInfo& proxy);
  ~ProxyChannel() override;

  // Connects to the proxy and asks it to CONNECT to `ip`:`port` (the target
  // server). 0, ERR_INVAL for a null target or a negative port, ERR_IO when
  // the proxy cannot be reached, refuses, or authentication fails.
  int Open(const char* ip, int port) override;
  using Channel::Open;
  void Close() override;

 protected:
  std::string proxy_address;
  uint16_t proxy_port = 0;
  ProxyInfo::AuthType auth_type = ProxyInfo::AUTH_AUTO;
  std::string user_name;
  std::string user_password;
  std::string user_domain;
  std::string user_host;
};

// Through the proxy to the relay service's tunnel endpoint, then the tunnel
// handshake for the target.
class ProxyTunnelChannel : public ProxyChannel {
 public:
  ProxyTunnelChannel(const ProxyInfo& proxy, const TunnelInfo& tunnel);
  ~ProxyTunnelChannel() override;

  // 0, ERR_INVAL for a null target or a negative port, ERR_IO when the
  // proxy, the TLS with the endpoint or the handshake fails (a reply
  // without a zero status included).
  int Open(const char* ip, int port) override;
  using Channel::Open;
  void Close() override;

 protected:
  std::string tunnel_address;
  uint16_t tunnel_port = 0;
};
