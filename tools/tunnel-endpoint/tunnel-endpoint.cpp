// Tunnel endpoint stand-in.
#include "tools/tunnel-endpoint/tunnel-endpoint.h"

#include <poll.h>
#include <sys/socket.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tunnelendpoint {

namespace {

bool SendAll(platform::sockets::Handle fd, const char* data, size_t size) {
  size_t sent = 0;
  while (sent < size) {
    const long n = platform::sockets::Send(fd, data + sent, size - sent);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Copies bytes both ways until either side closes, then closes the target.
void Splice(platform::sockets::Handle client, platform::sockets::Handle target) {
  char buf[16384];
  for (;;) {
    pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
    if (poll(p, 2, -1) <= 0) break;
    bool done = false;
    for (int i = 0; i < 2 && !done; ++i) {
      if (p[i].revents == 0) continue;
      const platform::sockets::Handle from = i == 0 ? client : target;
      const platform::sockets::Handle to = i == 0 ? target : client;
      const long n = platform::sockets::Receive(from, buf, sizeof buf);
      done = n <= 0 || !SendAll(to, buf, static_cast<size_t>(n));
    }
    if (done) break;
  }
  shutdown(client, SHUT_RDWR);
  shutdown(target, SHUT_RDWR);
}

// The value of header `name` (any case) in `head`, trimmed; false if absent.
bool HeaderValue(const std::string& head, const char* name, std::string* value) {
  std::istringstream in(head);
  std::string line;
  std::getline(in, line);  // request line
  const size_t name_len = std::strlen(name);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() <= name_len || line[name_len] != ':') continue;
    if (strncasecmp(line.c_str(), name, name_len) != 0) continue;
    size_t v = name_len + 1;
    while (v < line.size() && line[v] == ' ') ++v;
    *value = line.substr(v);
    return true;
  }
  return false;
}

}  // namespace

bool TunnelEndpoint::Start(const EndpointOptions& options) {
  options_ = options;
  ctx_ = MakeServerContext(options.cert_path, options.key_path, &cert_pem_);
  if (!ctx_) return false;
  listener_ = platform::sockets::ListenLoopback(options.listen_address, options.port, &port_);
  if (listener_ < 0) return false;
  stopping_ = false;
  acceptor_ = std::thread([this] {
    for (;;) {
      const platform::sockets::Handle fd = platform::sockets::Accept(listener_);
      if (fd < 0 || stopping_) {
        platform::sockets::Close(fd);
        return;
      }
      std::lock_guard<std::mutex> lock(mu_);
      open_.push_back(fd);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  });
  return true;
}

void TunnelEndpoint::Stop() {
  if (listener_ < 0) return;
  stopping_ = true;
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  platform::sockets::Close(listener_);
  listener_ = platform::sockets::kInvalid;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (platform::sockets::Handle fd : open_) shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (std::thread& t : workers) t.join();
  std::lock_guard<std::mutex> lock(mu_);
  for (platform::sockets::Handle fd : open_) platform::sockets::Close(fd);
  open_.clear();
}

std::vector<int> TunnelEndpoint::Statuses() {
  std::lock_guard<std::mutex> lock(mu_);
  return statuses_;
}

void TunnelEndpoint::Track(platform::sockets::Handle fd) {
  std::lock_guard<std::mutex> lock(mu_);
  open_.push_back(fd);
}

int TunnelEndpoint::CheckRequest(const std::string& head, std::string* host, uint16_t* port) const {
  if (head.rfind("GET /quil-tunnel HTTP/1.1\r\n", 0) != 0) return kStatusBadRequest;
  std::string value;
  if (!HeaderValue(head, "Host", &value) || value != options_.tunnel_host) return kStatusBadRequest;
  if (!HeaderValue(head, "Upgrade", &value) || value != "QuillmarTunnel") return kStatusBadRequest;
  if (!HeaderValue(head, "X-Target-Host", host) || host->empty()) return kStatusBadRequest;
  std::string port_text;
  if (!HeaderValue(head, "X-Target-Port", &port_text) || port_text.empty() || port_text.size() > 5 ||
      port_text.find_first_not_of("0123456789") != std::string::npos) {
    return kStatusBadRequest;
  }
  const long port_value = std::strtol(port_text.c_str(), nullptr, 10);
  if (port_value < 1 || port_value > 65535) return kStatusBadRequest;
  *port = static_cast<uint16_t>(port_value);

  std::string token;
  if (!HeaderValue(head, "X-AuthToken", &token)) return kStatusBadToken;
  std::vector<uint8_t> envelope(token.size());
  const size_t env_len = QUILCryptoBase64Decode(envelope.data(), envelope.size(), token.data(), token.size());
  uint8_t plain[1024];
  const size_t plain_len = QUILCryptoDecryptWith(options_.constants, plain, sizeof plain, envelope.data(), env_len);
  const std::string want = *host + ":" + port_text;
  if (plain_len == 0 || std::string(reinterpret_cast<char*>(plain), plain_len) != want) return kStatusBadToken;
  if (!platform::sockets::IsLoopbackLiteral(*host)) return kStatusTargetNotAllowed;
  return kStatusSpliced;
}

void TunnelEndpoint::Serve(platform::sockets::Handle fd) {
  SslPtr ssl(SSL_new(ctx_.get()));
  if (!ssl || SSL_set_fd(ssl.get(), fd) != 1 || SSL_accept(ssl.get()) != 1) return;
  // The request, read record by record up to its empty line; the client
  // sends nothing more before the reply.
  std::string head;
  char buf[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (head.size() > kMaxRequestBytes) break;
    const int n = SSL_read(ssl.get(), buf, sizeof buf);
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  std::string host;
  uint16_t port = 0;
  int status = head.size() > kMaxRequestBytes ? kStatusBadRequest : CheckRequest(head, &host, &port);
  platform::sockets::Handle target = platform::sockets::kInvalid;
  if (status == kStatusSpliced) {
    target = platform::sockets::ConnectBlocking(host, port);
    if (target < 0) status = kStatusTargetUnreachable;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    statuses_.push_back(status);
  }
  const std::string reply = status == kStatusSpliced
                                ? "HTTP/1.1 101 Switching Protocols\r\nUpgrade: QuillmarTunnel\r\n"
                                  "X-Target-Status: 0\r\n\r\n"
                                : "HTTP/1.1 403 Forbidden\r\nX-Target-Status: " + std::to_string(status) + "\r\n\r\n";
  const bool sent = SSL_write(ssl.get(), reply.data(), static_cast<int>(reply.size())) > 0;
  // TLS ends here without a close alert: the rest of the stream is raw.
  ssl.reset();
  if (!sent || target < 0) {
    platform::sockets::Close(target);
    shutdown(fd, SHUT_RDWR);
    return;
  }
  Track(target);
  Splice(fd, target);
}

}  // namespace tunnelendpoint
