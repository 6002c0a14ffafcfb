// Relay tunnel handshake over an OpenSSL connection.
#include "libquiltunnelclient/quiltunnelclient.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "lib/platform/socket.h"
#include "libquiltunnelclient/quilcrypto.h"

namespace {

constexpr size_t kTextBytes = 1024;  // token, request and reply line buffers
constexpr char kStatusHeader[] = "X-Target-Status";
constexpr size_t kStatusHeaderChars = sizeof kStatusHeader - 1;

std::mutex g_host_mu;
std::string g_host_name = QUILTunnelDefaultHostName();  // guarded by g_host_mu

int64_t StepUs(const QUILTunnelTimeout& t) {
  const int64_t us = static_cast<int64_t>(t.seconds) * 1000000 + t.microseconds;
  return us > 0 ? us : 1;
}

// Seconds a timed-out wait adds to the count (at least one, so that a step
// below a second still ends the wait).
long StepSeconds(const QUILTunnelTimeout& t) { return t.seconds > 0 ? t.seconds : 1; }

// The number of a status line, when `line` is one.
bool ParseStatus(const char* line, size_t len, int* status) {
  if (len < kStatusHeaderChars || strncasecmp(line, kStatusHeader, kStatusHeaderChars) != 0) return false;
  size_t i = kStatusHeaderChars;
  while (i < len && line[i] == ' ') ++i;
  if (i >= len || line[i] != ':') return false;
  ++i;
  while (i < len && line[i] == ' ') ++i;
  char* end = nullptr;
  const std::string rest(line + i, len - i);
  const long v = std::strtol(rest.c_str(), &end, 10);
  if (end == rest.c_str()) return false;
  *status = static_cast<int>(v);
  return true;
}

enum class LineRead { kLine, kEnd };

// Reads one line (up to LF or a full buffer) into `line`. kEnd when the
// handshake must end: wait error, time limit, close or TLS failure.
LineRead ReadLine(SSL* ssl, QUILTunnelTimeout timeout, int channel_timeout, std::string* line) {
  line->clear();
  const platform::sockets::Handle fd = SSL_get_fd(ssl);
  char buf[kTextBytes];
  long waited_s = 0;
  while (line->size() < kTextBytes - 1) {
    if (SSL_pending(ssl) == 0) {
      const int w = platform::sockets::WaitReadable(fd, StepUs(timeout));
      if (w < 0) return LineRead::kEnd;
      if (w == 0) {
        waited_s += StepSeconds(timeout);
        if (waited_s >= channel_timeout) return LineRead::kEnd;
        continue;
      }
    }
    const int room = static_cast<int>(kTextBytes - 1 - line->size());
    const int peeked = SSL_peek(ssl, buf, room);
    if (peeked <= 0) {
      const int err = SSL_get_error(ssl, peeked);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) continue;
      // The peer closed (or the connection broke): the line ends here.
      return line->empty() ? LineRead::kEnd : LineRead::kLine;
    }
    const void* lf = std::memchr(buf, '\n', static_cast<size_t>(peeked));
    const int take = lf != nullptr ? static_cast<int>(static_cast<const char*>(lf) - buf) + 1 : peeked;
    const int got = SSL_read(ssl, buf, take);
    if (got <= 0) {
      const int err = SSL_get_error(ssl, got);
      if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) continue;
      return LineRead::kEnd;
    }
    line->append(buf, static_cast<size_t>(got));
    waited_s = 0;
    if (line->back() == '\n') return LineRead::kLine;
  }
  return LineRead::kLine;
}

}  // namespace

std::string QUILTunnelDefaultHostName() { return "tunnel.fernlink.quillmar.com"; }

void QUILTunnelSetHostName(const std::string& host_name) {
  std::lock_guard<std::mutex> lock(g_host_mu);
  g_host_name = host_name;
}

std::string QUILTunnelGetHostName() {
  std::lock_guard<std::mutex> lock(g_host_mu);
  return g_host_name;
}

bool QUILTunnelBuildRequest(const char* pszTargetHost, int targetPort, std::string* request) {
  if (pszTargetHost == nullptr) return false;
  char plain[kTextBytes];
  const int plain_len = std::snprintf(plain, sizeof plain, "%s:%d", pszTargetHost, targetPort);
  if (plain_len < 0 || static_cast<size_t>(plain_len) >= sizeof plain) return false;
  const size_t plain_size = static_cast<size_t>(plain_len);
  std::vector<uint8_t> envelope(QUILCryptoEncryptLength(plain_size));
  const size_t env_len = QUILCryptoEncrypt(envelope.data(), envelope.size(),
                                           reinterpret_cast<const uint8_t*>(plain), plain_size);
  if (env_len == 0) return false;
  // A token or request that would not fit is refused: cut, it would be a
  // malformed request.
  if (4 * ((env_len + 2) / 3) > kTextBytes - 1) return false;
  char token[kTextBytes];
  const size_t token_len = QUILCryptoBase64Encode(token, sizeof token - 1, envelope.data(), env_len);
  token[token_len] = '\0';
  char text[kTextBytes];
  const int n = std::snprintf(text, sizeof text,
                              "GET /quil-tunnel HTTP/1.1\r\nHost: %s\r\nUpgrade: QuillmarTunnel\r\n"
                              "X-Target-Host: %s\r\nX-Target-Port: %d\r\nX-AuthToken: %s\r\n\r\n",
                              QUILTunnelGetHostName().c_str(), pszTargetHost, targetPort, token);
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return false;
  request->assign(text, static_cast<size_t>(n));
  return true;
}

int QUILTunnelNonBlockingWrite(SSL* ssl, const void* buffer, size_t len, QUILTunnelTimeout timeout,
                               int channel_timeout) {
  if (ssl == nullptr) return QUIL_TUNNEL_ERR_WRITE;
  const platform::sockets::Handle fd = SSL_get_fd(ssl);
  long waited_s = 0;
  for (;;) {
    const int w = platform::sockets::WaitWritable(fd, StepUs(timeout));
    if (w < 0) return QUIL_TUNNEL_ERR_WRITE;
    if (w == 0) {
      waited_s += StepSeconds(timeout);
      if (waited_s >= channel_timeout) return QUIL_TUNNEL_ERR_TIMEOUT;
      continue;
    }
    const int n = SSL_write(ssl, buffer, static_cast<int>(len));
    if (n > 0) return 0;
    const int err = SSL_get_error(ssl, n);
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) continue;
    return QUIL_TUNNEL_ERR_WRITE;
  }
}

int QUILTunnelClientHandshake(SSL* ssl, const char* pszTargetHost, int targetPort, QUILTunnelTimeout timeout,
                              int channel_timeout) {
  if (ssl == nullptr || pszTargetHost == nullptr) return QUIL_TUNNEL_ERR_WRITE;
  std::string request;
  if (!QUILTunnelBuildRequest(pszTargetHost, targetPort, &request)) return QUIL_TUNNEL_ERR_WRITE;
  const int written = QUILTunnelNonBlockingWrite(ssl, request.data(), request.size(), timeout, channel_timeout);
  if (written < 0) return written;
  // Without a status header the splice is not confirmed: a failure.
  int result = QUIL_TUNNEL_ERR_NO_STATUS;
  std::string line;
  while (ReadLine(ssl, timeout, channel_timeout, &line) == LineRead::kLine) {
    if (line.empty() || line[0] == '\r' || line[0] == '\n') break;
    int status = 0;
    if (ParseStatus(line.data(), line.size(), &status)) result = status;
  }
  return result;
}
