// The tunnel handshake against the stand-in tunnel endpoint (TLS on
// loopback, splicing to a TLS test server behind it), and against a
// scripted TLS endpoint for the replies the stand-in does not give.
#include "libquiltunnelclient/quiltunnelclient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>

#include <functional>
#include <string>
#include <thread>

#include "lib/platform/socket.h"
#include "lib/testing/loopback-server.h"
#include "libquiltunnelclient/quilcrypto.h"
#include "tools/tunnel-endpoint/tls-context.h"
#include "tools/tunnel-endpoint/tunnel-endpoint.h"

namespace {

using tunnelendpoint::MakeClientContext;
using tunnelendpoint::MakeServerContext;
using tunnelendpoint::SslCtxPtr;
using tunnelendpoint::SslPtr;

// OpenSSL writes with write(2): a peer that has gone away must give an
// error, not end the test program.
const bool kIgnoreSigpipe = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

constexpr QUILTunnelTimeout kStep{1, 0};
constexpr int kChannelTimeout = 60;

// A TLS server on loopback that runs `serve` on each accepted connection
// (after the TLS handshake) on a thread of its own.
class TlsServer {
 public:
  using Serve = std::function<void(SSL* ssl, platform::sockets::Handle fd)>;
  explicit TlsServer(Serve serve) : serve_(std::move(serve)) {
    ctx_ = MakeServerContext("", "", &cert_pem_);
    (void)server_.Start([this](platform::sockets::Handle fd, int) {
      SslPtr ssl(SSL_new(ctx_.get()));
      SSL_set_fd(ssl.get(), fd);
      if (SSL_accept(ssl.get()) == 1) serve_(ssl.get(), fd);
    });
  }
  uint16_t port() const { return server_.port(); }
  const std::string& cert_pem() const { return cert_pem_; }

 private:
  Serve serve_;
  SslCtxPtr ctx_;
  std::string cert_pem_;
  larkspan::testing::LoopbackServer server_;  // last: stopped before the rest goes
};

// A TLS client connection on a fresh loopback socket.
struct TlsClient {
  platform::sockets::Handle fd = platform::sockets::kInvalid;
  SslCtxPtr ctx;
  SslPtr ssl;
  ~TlsClient() {
    ssl.reset();
    platform::sockets::Close(fd);
  }
  bool Connect(uint16_t port, const std::string& trust_pem) {
    fd = platform::sockets::ConnectBlocking("127.0.0.1", port);
    if (fd < 0) return false;
    ctx = MakeClientContext(trust_pem);
    ssl.reset(SSL_new(ctx.get()));
    SSL_set_fd(ssl.get(), fd);
    SSL_set1_host(ssl.get(), "127.0.0.1");
    if (SSL_connect(ssl.get()) != 1) return false;
    // The handshake runs over a non-blocking socket, as on the channels.
    return platform::sockets::SetNonBlocking(fd, true) == 0;
  }
};

// Reads the request's head up to its empty line.
std::string ReadHead(SSL* ssl) {
  std::string head;
  char buf[512];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
  }
  return head;
}

// A TLS echo server: the end-to-end peer inside the tunnel.
void EchoServe(SSL* ssl, platform::sockets::Handle) {
  char buf[1024];
  for (;;) {
    const int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0 || SSL_write(ssl, buf, n) <= 0) return;
  }
}

class TunnelThroughEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    tunnelendpoint::EndpointOptions options;
    options.tunnel_host = QUILTunnelGetHostName();
    ASSERT_TRUE(endpoint_.Start(options));
  }
  tunnelendpoint::TunnelEndpoint endpoint_;
};

TEST_F(TunnelThroughEndpoint, SplicesToATlsServerEndToEnd) {
  TlsServer echo(EchoServe);
  TlsClient client;
  ASSERT_TRUE(client.Connect(endpoint_.port(), endpoint_.certificate_pem()));
  ASSERT_EQ(QUILTunnelClientHandshake(client.ssl.get(), "127.0.0.1", echo.port(), kStep, kChannelTimeout), 0);
  // TLS with the endpoint ends; a new TLS session runs end to end with the
  // server behind it, over the same socket.
  client.ssl.reset();
  ASSERT_EQ(platform::sockets::SetNonBlocking(client.fd, false), 0);
  SslCtxPtr inner_ctx = MakeClientContext(echo.cert_pem());
  SslPtr inner(SSL_new(inner_ctx.get()));
  SSL_set_fd(inner.get(), client.fd);
  SSL_set1_host(inner.get(), "127.0.0.1");
  ASSERT_EQ(SSL_connect(inner.get()), 1);
  const std::string msg = "hello through the tunnel";
  ASSERT_EQ(SSL_write(inner.get(), msg.data(), static_cast<int>(msg.size())), static_cast<int>(msg.size()));
  std::string got;
  char buf[256];
  while (got.size() < msg.size()) {
    const int n = SSL_read(inner.get(), buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, msg);
  EXPECT_EQ(endpoint_.Statuses(), std::vector<int>{0});
}

TEST_F(TunnelThroughEndpoint, EndpointRefusalsComeBackAsTheirStatus) {
  const uint16_t closed_port = [] {
    uint16_t p = 0;
    platform::sockets::Close(platform::sockets::ListenLoopback("127.0.0.1", 0, &p));
    return p;
  }();
  struct Case {
    const char* name;
    const char* host;
    int port;
    bool wrong_constants;
    std::string tunnel_host;
    int want;
  };
  const Case kCases[] = {
      {"token made with other constants", "127.0.0.1", 9, true, QUILTunnelGetHostName(), 2},
      {"target that is not a loopback address", "192.0.2.1", 443, false, QUILTunnelGetHostName(), 3},
      {"target given as a host name", "localhost", 443, false, QUILTunnelGetHostName(), 3},
      {"target that refuses the connection", "127.0.0.1", closed_port, false, QUILTunnelGetHostName(), 4},
      {"another tunnel host name", "127.0.0.1", 9, false, "other.example", 1},
      {"port out of range", "127.0.0.1", 70000, false, QUILTunnelGetHostName(), 1},
  };
  const QUILCryptoConstants saved = QUILCryptoGetConstants();
  const std::string saved_host = QUILTunnelGetHostName();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.wrong_constants) {
      QUILCryptoConstants other = saved;
      other.seed_addend ^= 0x5a5a5a5a;
      QUILCryptoSetConstants(other);
    }
    QUILTunnelSetHostName(c.tunnel_host);
    TlsClient client;
    ASSERT_TRUE(client.Connect(endpoint_.port(), endpoint_.certificate_pem()));
    const int rc = QUILTunnelClientHandshake(client.ssl.get(), c.host, c.port, kStep, kChannelTimeout);
    QUILCryptoSetConstants(saved);
    QUILTunnelSetHostName(saved_host);
    EXPECT_EQ(rc, c.want);
  }
}

struct ScriptCase {
  const char* name;
  std::vector<std::string> pieces;  // written one after another
  bool stay_silent;                 // keep the connection open after the pieces
  int want;
  std::string left_unread;          // what must still be readable afterwards
};

TEST(TunnelHandshakeReplies, ReadsOnlyTheStatusHeaderUpToTheEmptyLine) {
  const std::string long_line = "X-Filler: " + std::string(1500, 'f') + "\r\n";
  const ScriptCase kCases[] = {
      {"status 0 then data after the empty line",
       {"HTTP/1.1 101 Switching Protocols\r\nX-Target-Status: 0\r\n\r\nraw target bytes"}, true, 0,
       "raw target bytes"},
      {"status name in lower case", {"HTTP/1.1 403 No\r\nx-target-status: 7\r\n\r\n"}, false, 7, ""},
      {"two status headers: the second wins", {"HTTP/1.1 101 Ok\r\nX-Target-Status: 5\r\nX-Target-Status: 0\r\n\r\n"},
       false, 0, ""},
      {"reply split across records", {"HTTP/1.1 101 Ok\r\nX-Tar", "get-Status: 0\r", "\n\r\n"}, false, 0, ""},
      {"status after a line longer than the buffer", {"HTTP/1.1 101 Ok\r\n" + long_line + "X-Target-Status: 0\r\n\r\n"},
       false, 0, ""},
      {"reply without a status header", {"HTTP/1.1 101 Ok\r\nUpgrade: QuillmarTunnel\r\n\r\n"}, false,
       QUIL_TUNNEL_ERR_NO_STATUS, ""},
      {"endpoint closes before replying", {}, false, QUIL_TUNNEL_ERR_NO_STATUS, ""},
      {"endpoint closes in the middle of the headers", {"HTTP/1.1 101 Ok\r\nUpgr"}, false,
       QUIL_TUNNEL_ERR_NO_STATUS, ""},
      {"status without a number", {"HTTP/1.1 101 Ok\r\nX-Target-Status: none\r\n\r\n"}, false,
       QUIL_TUNNEL_ERR_NO_STATUS, ""},
  };
  for (const ScriptCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string seen_head;
    TlsServer server([&](SSL* ssl, platform::sockets::Handle fd) {
      seen_head = ReadHead(ssl);
      for (const std::string& piece : c.pieces) SSL_write(ssl, piece.data(), static_cast<int>(piece.size()));
      if (c.stay_silent) {
        char b;
        while (SSL_read(ssl, &b, 1) > 0) {
        }
      }
      shutdown(fd, SHUT_RDWR);
    });
    TlsClient client;
    ASSERT_TRUE(client.Connect(server.port(), server.cert_pem()));
    EXPECT_EQ(QUILTunnelClientHandshake(client.ssl.get(), "127.0.0.1", 6690, kStep, kChannelTimeout), c.want);
    if (!c.left_unread.empty()) {
      std::string got;
      char buf[64];
      while (got.size() < c.left_unread.size()) {
        if (SSL_pending(client.ssl.get()) == 0) {
          ASSERT_EQ(platform::sockets::WaitReadable(client.fd, 10000000), 1);
        }
        const int n = SSL_read(client.ssl.get(), buf, sizeof buf);
        if (n <= 0 && SSL_get_error(client.ssl.get(), n) == SSL_ERROR_WANT_READ) continue;
        ASSERT_GT(n, 0);
        got.append(buf, static_cast<size_t>(n));
      }
      EXPECT_EQ(got, c.left_unread);
    }
    client.ssl.reset();
    shutdown(client.fd, SHUT_RDWR);
  }
}

TEST(TunnelHandshakeReplies, SilentEndpointFailsAfterTheChannelTimeout) {
  TlsServer server([](SSL* ssl, platform::sockets::Handle) {
    (void)ReadHead(ssl);
    char b;
    while (SSL_read(ssl, &b, 1) > 0) {
    }
  });
  TlsClient client;
  ASSERT_TRUE(client.Connect(server.port(), server.cert_pem()));
  // A short step and a one-second limit keep the test quick.
  EXPECT_EQ(QUILTunnelClientHandshake(client.ssl.get(), "127.0.0.1", 6690, QUILTunnelTimeout{0, 50000}, 1),
            QUIL_TUNNEL_ERR_NO_STATUS);
  client.ssl.reset();
  shutdown(client.fd, SHUT_RDWR);
}

TEST(TunnelHandshakeReplies, NullArgumentsAreWriteErrors) {
  EXPECT_EQ(QUILTunnelClientHandshake(nullptr, "127.0.0.1", 1, kStep, 1), QUIL_TUNNEL_ERR_WRITE);
  EXPECT_EQ(QUILTunnelNonBlockingWrite(nullptr, "x", 1, kStep, 1), QUIL_TUNNEL_ERR_WRITE);
}

}  // namespace
