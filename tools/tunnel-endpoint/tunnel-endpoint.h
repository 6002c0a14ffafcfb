// Stand-in for the relay service's tunnel endpoint: a TLS server that
// checks the client's upgrade request and its token, connects only to
// loopback targets, answers with "X-Target-Status" and then splices raw
// TCP between the client and the target (TLS ends with the reply).
//
// Checks, in order, each refused with its status number and the connection
// closed: request line "GET /quil-tunnel HTTP/1.1", "Host" equal to the
// configured tunnel host, "Upgrade: QuillmarTunnel", "X-Target-Host" and a
// decimal "X-Target-Port" in 1..65535 (status 1 when any is wrong or the
// request is too long); a token that decrypts to "<host>:<port>" of those
// headers (status 2); a target that is a literal loopback address
// (status 3); a target that accepts the connection (status 4). Success
// answers status 0.
//
// Thread-safety: Start and Stop from one thread; each connection runs on a
// thread of its own, joined by Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libquiltunnelclient/quilcrypto.h"
#include "lib/platform/socket.h"
#include "tools/tunnel-endpoint/tls-context.h"

namespace tunnelendpoint {

inline constexpr int kStatusSpliced = 0;
inline constexpr int kStatusBadRequest = 1;
inline constexpr int kStatusBadToken = 2;
inline constexpr int kStatusTargetNotAllowed = 3;
inline constexpr int kStatusTargetUnreachable = 4;
inline constexpr size_t kMaxRequestBytes = 8192;

struct EndpointOptions {
  std::string listen_address = "127.0.0.1";  // a loopback literal
  uint16_t port = 0;                         // 0: a free port
  std::string cert_path;                     // empty: a self-signed certificate
  std::string key_path;
  std::string tunnel_host;                   // expected "Host"
  QUILCryptoConstants constants = QUILCryptoDefaultConstants();
};

class TunnelEndpoint {
 public:
  TunnelEndpoint() = default;
  ~TunnelEndpoint() { Stop(); }
  TunnelEndpoint(const TunnelEndpoint&) = delete;
  TunnelEndpoint& operator=(const TunnelEndpoint&) = delete;

  // Listens and starts accepting. False when the context or the listener
  // cannot be made.
  [[nodiscard]] bool Start(const EndpointOptions& options);
  // Stops accepting, cuts every open connection and joins its thread.
  void Stop();

  uint16_t port() const { return port_; }
  // The certificate in PEM (self-signed mode), for clients to trust.
  const std::string& certificate_pem() const { return cert_pem_; }
  // Statuses answered so far, in order.
  std::vector<int> Statuses();

 private:
  void Serve(platform::sockets::Handle fd);
  int CheckRequest(const std::string& head, std::string* host, uint16_t* port) const;
  void Track(platform::sockets::Handle fd);

  EndpointOptions options_;
  SslCtxPtr ctx_;
  std::string cert_pem_;
  platform::sockets::Handle listener_ = platform::sockets::kInvalid;
  uint16_t port_ = 0;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};

  std::mutex mu_;
  std::vector<std::thread> workers_;   // guarded by mu_
  std::vector<platform::sockets::Handle> open_;  // guarded by mu_
  std::vector<int> statuses_;          // guarded by mu_
};

}  // namespace tunnelendpoint
