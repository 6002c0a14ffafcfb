// Tunnel channel.
#include "lib/channel/tunnel-channel.h"

#include "lib/log.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "libquilcat/lib/bio/buffered-io-base.h"
#include "libquilcat/lib/bio/ssl-socket.h"
#include "libquiltunnelclient/quiltunnelclient.h"

namespace {
constexpr const char* kLog = "channel_debug";
constexpr size_t kCapacity = 81920;
}  // namespace

TunnelChannel::TunnelChannel(const TunnelInfo& tunnel)
    : Channel(kCapacity), tunnel_address(tunnel.tunnel_ip), tunnel_port(tunnel.tunnel_port) {}

TunnelChannel::~TunnelChannel() = default;

void TunnelChannel::Close() { Channel::Close(); }

int TunnelChannel::HandshakeOverTls(std::unique_ptr<cat::BufferedIOBase>* bio, std::unique_ptr<cat::SslSocket> tls,
                                    const char* ip, int port, long step_seconds, long step_microseconds,
                                    uint32_t channel_timeout, const char* source) {
  if (!tls || !*bio || (*bio)->handoverTo(*tls) != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] %s(%d): Open:: Handover to ssl fail.", source, __LINE__);
    return ERR_IO;
  }
  const int code = QUILTunnelClientHandshake(tls->getSsl(), ip, port,
                                             QUILTunnelTimeout{step_seconds, step_microseconds},
                                             static_cast<int>(channel_timeout));
  // The TLS layer served the handshake only: what follows on the connection
  // is the relayed stream, read by the plain reader/writer again. No close
  // alert is sent, so nothing of TLS enters that stream.
  const int back = tls->handoverTo(**bio);
  tls.reset();
  if (code != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] %s(%d): QUILTunnelClientHandshake: failed, code: %d\n", source,
                   __LINE__, code);
    return ERR_IO;
  }
  if (back != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] %s(%d): Open:: Handover to ssl fail.", source, __LINE__);
    return ERR_IO;
  }
  return 0;
}

int TunnelChannel::Open(const char* ip, int port) {
  if (ip == nullptr || port < 0) return ERR_INVAL;
  if (Channel::Open(tunnel_address.c_str(), tunnel_port) != 0) {
    Logger::LogMsg(Logger::L_ERR, kLog, "[ERROR] tunnel_channel(%d): Connect failed\n", __LINE__);
    return ERR_IO;
  }
  return HandshakeOverTls(&m_bio, CreateRelayTlsClient(tunnel_address), ip, port, m_timeout.tv_sec, m_timeout.tv_usec,
                          channel_timeout, "tunnel_channel");
}
