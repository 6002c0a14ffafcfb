// Proxy and proxy-plus-tunnel channels.
#include "lib/channel/proxy-channel.h"

#include "lib/channel/tunnel-channel.h"
#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libquilcat/lib/bio/buffered-io-base.h"
#include "libquilcat/lib/bio/ssl-socket.h"
#include "libquilcat/lib/io/socket.h"

namespace {
constexpr const char* kLog = "channel_debug";
constexpr size_t kCapacity = 81920;
}  // namespace

PROXY_AUTH_TYPE ConvertAuthType(ProxyInfo::AuthType type) {
  switch (type) {
    case ProxyInfo::AUTH_NONE: return PROXY_NO_AUTH;
    case ProxyInfo::AUTH_BASIC: return PROXY_BASIC_AUTH;
    case ProxyInfo::AUTH_NTLMv1: return PROXY_NTLM_AUTH;
    case ProxyInfo::AUTH_NTLMv2: return PROXY_NTLMv2_AUTH;
    default: return PROXY_AUTO_AUTH;
  }
}

ProxyChannel::ProxyChannel(const ProxyInfo& proxy)
    : Channel(kCapacity),
      proxy_address(proxy.proxy_ip),
      proxy_port(proxy.proxy_port),
      auth_type(proxy.auth_type),
      user_name(proxy.user_name),
      user_password(proxy.password),
      user_domain(proxy.domain),
      user_host(proxy.host) {}

ProxyChannel::~ProxyChannel() { std::fill(user_password.begin(), user_password.end(), '\0'); }

void ProxyChannel::Close() { Channel::Close(); }

int ProxyChannel::Open(const char* ip, int port) {
  if (ip == nullptr || port < 0) return ERR_INVAL;
  PROXY_SERVER_INFO server{proxy_address.c_str(), proxy_port};
  PROXY_TARGET_INFO target{ip, static_cast<uint16_t>(port & 0xFFFF)};
  PROXY_AUTH_INFO auth{user_name.c_str(), user_password.c_str(), user_domain.c_str(), user_host.c_str(),
                       ConvertAuthType(auth_type)};
  QuilProxy::ProxyClient client;
  client.SetInfo(&server, &target, &auth);
  if (client.Connect() != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProxyChannel: cannot connect to proxy\n");
    return ERR_IO;
  }
  ClearRead();
  ClearWrite();
  if (m_socket && m_socket->isValid()) {
    // Reopening: the previous reader/writer goes with its connection.
    m_bio.reset();
    m_isSSL = false;
    m_socket->shutdown();
    m_socket->close();
  }
  if (!m_socket) m_socket = std::make_unique<cat::Socket>();
  const platform::sockets::Handle fd = client.Handover();
  m_socket->assign(fd);
  (void)SetTcpNoDelay(true);
  if (SetupTcpKeepAlive(fd) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "ProxyChannel::Open: SetupTcpKeepAlive failed (ignoring)\n");
  }
  CreateBufferIO();
  return 0;
}

ProxyTunnelChannel::ProxyTunnelChannel(const ProxyInfo& proxy, const TunnelInfo& tunnel)
    : ProxyChannel(proxy), tunnel_address(tunnel.tunnel_ip), tunnel_port(tunnel.tunnel_port) {}

ProxyTunnelChannel::~ProxyTunnelChannel() = default;

void ProxyTunnelChannel::Close() { ProxyChannel::Close(); }

int ProxyTunnelChannel::Open(const char* ip, int port) {
  if (ip == nullptr || port < 0) return ERR_INVAL;
  if (ProxyChannel::Open(tunnel_address.c_str(), tunnel_port) != 0) {
    LK_LOG(Logger::L_ERR, kLog, "Open proxy failed\n");
    return ERR_IO;
  }
  return TunnelChannel::HandshakeOverTls(&m_bio, CreateRelayTlsClient(tunnel_address), ip, port, m_timeout.tv_sec,
                                         m_timeout.tv_usec, channel_timeout, "proxy_tunnel_channel");
}
