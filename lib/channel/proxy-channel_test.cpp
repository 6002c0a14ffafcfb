// Proxy, tunnel and proxy-plus-tunnel channels against real peers on
// loopback: tinyproxy and squid as the proxy, the stand-in tunnel endpoint,
// and a TLS echo server behind them for end-to-end TLS after the open.
#include "lib/channel/proxy-channel.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "lib/channel/tunnel-channel.h"
#include "lib/protocol/error-codes/error-codes.h"
#include "lib/testing/loopback-server.h"
#include "lib/testing/peers.h"
#include "libquiltunnelclient/quiltunnelclient.h"
#include "quilproxy/lib/testing/proxy-peers.h"
#include "tools/tunnel-endpoint/tls-context.h"
#include "tools/tunnel-endpoint/tunnel-endpoint.h"

namespace {

// OpenSSL writes with write(2): a peer that has gone away must give an
// error, not end the test program.
const bool kIgnoreSigpipe = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

const std::string kTargetReply = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// One certificate for the endpoint and the echo server, made by openssl.
struct Certificate {
  larkspan::testing::TempDir dir;
  std::string cert, key;
  bool ok = false;
  Certificate() {
    cert = dir.path() + "/cert.pem";
    key = dir.path() + "/key.pem";
    std::string out;
    ok = proxytest::RunCapture({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
                                "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                                "-addext", "subjectAltName=IP:127.0.0.1"},
                               &out) == 0;
  }
};

Certificate& Cert() {
  static Certificate c;
  return c;
}

// TLS echo server: the server at the far end of the tunnel. `silent`
// makes it a TLS endpoint that reads the request and never answers.
class TlsPeer {
 public:
  explicit TlsPeer(bool silent = false) : silent_(silent) {
    ctx_ = tunnelendpoint::MakeServerContext(Cert().cert, Cert().key, nullptr);
    (void)server_.Start([this](platform::sockets::Handle fd, int) { Serve(fd); });
  }
  uint16_t port() const { return server_.port(); }

 private:
  void Serve(platform::sockets::Handle fd) {
    tunnelendpoint::SslPtr ssl(SSL_new(ctx_.get()));
    SSL_set_fd(ssl.get(), fd);
    if (SSL_accept(ssl.get()) != 1) return;
    char buf[1024];
    for (;;) {
      const int n = SSL_read(ssl.get(), buf, sizeof buf);
      if (n <= 0) return;
      if (!silent_ && SSL_write(ssl.get(), buf, n) <= 0) return;
    }
  }
  bool silent_;
  tunnelendpoint::SslCtxPtr ctx_;
  larkspan::testing::LoopbackServer server_;  // last: stopped before ctx_ goes
};

proxytest::HttpOkTarget& Target() {
  static proxytest::HttpOkTarget t;
  return t;
}

proxytest::TinyproxyPeer* Tinyproxy(bool basic) {
  static std::unique_ptr<proxytest::TinyproxyPeer> peers[2];
  static bool tried[2] = {false, false};
  const int i = basic ? 1 : 0;
  if (!tried[i]) {
    tried[i] = true;
    auto p = std::make_unique<proxytest::TinyproxyPeer>();
    if (basic ? p->Start("alice", "secret") : p->Start()) peers[i] = std::move(p);
  }
  return peers[i].get();
}

proxytest::SquidPeer* SquidNtlm() {
  static std::unique_ptr<proxytest::SquidPeer> peer;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto p = std::make_unique<proxytest::SquidPeer>();
    if (p->Start(false, true)) peer = std::move(p);
  }
  return peer.get();
}

// GET through an open plain channel; the target's whole reply.
std::string GetThrough(Channel& ch) {
  const std::string req = "GET / HTTP/1.0\r\n\r\n";
  if (ch.Write(req.data(), req.size()) != 0 || ch.FlushWrite(0) != 0) return "write failed";
  std::string got(kTargetReply.size(), '\0');
  if (ch.Read(got.data(), got.size()) != 0) return "read failed";
  return got;
}

// TLS end to end through an open channel, then an echo.
std::string EchoOverTls(Channel& ch) {
  ch.SetAllowUntrust(false);
  ch.SetSSLHostname("127.0.0.1");   // the echo server's certificate names its address
  Channel::SetVerifyCAPath(ustring(Cert().cert));
  if (ch.ConvertToSSLChannel(false) != 0) return "tls failed";
  const std::string msg = "end to end";
  if (ch.Write(msg.data(), msg.size()) != 0 || ch.FlushWrite(0) != 0) return "write failed";
  std::string got(msg.size(), '\0');
  if (ch.Read(got.data(), got.size()) != 0) return "read failed";
  return got;
}

ProxyInfo Proxy(uint16_t port, ProxyInfo::AuthType type, const char* user = "", const char* password = "",
                const char* host = "127.0.0.1") {
  ProxyInfo p;
  p.use_proxy = true;
  p.proxy_ip = host;
  p.proxy_port = port;
  p.user_name = user;
  p.password = password;
  p.auth_type = type;
  return p;
}

TEST(ConvertAuthTypeTest, MapsEveryRecordScheme) {
  struct Case {
    int type;
    PROXY_AUTH_TYPE want;
  };
  const Case kCases[] = {{ProxyInfo::AUTH_AUTO, PROXY_AUTO_AUTH},   {ProxyInfo::AUTH_NONE, PROXY_NO_AUTH},
                         {ProxyInfo::AUTH_BASIC, PROXY_BASIC_AUTH}, {ProxyInfo::AUTH_NTLMv1, PROXY_NTLM_AUTH},
                         {ProxyInfo::AUTH_NTLMv2, PROXY_NTLMv2_AUTH}, {7, PROXY_AUTO_AUTH}, {-1, PROXY_AUTO_AUTH}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(ConvertAuthType(static_cast<ProxyInfo::AuthType>(c.type)), c.want);
  }
}

TEST(ProxyChannelTest, OpensThroughRealProxies) {
  ASSERT_TRUE(Target().ok());
  struct Case {
    const char* name;
    int peer;  // 0 tinyproxy, 1 tinyproxy with Basic, 2 squid NTLM
    ProxyInfo proxy_template;
    int want;
  };
  const Case kCases[] = {
      {"no authentication", 0, Proxy(0, ProxyInfo::AUTH_NONE), 0},
      {"proxy given as a host name", 0, Proxy(0, ProxyInfo::AUTH_AUTO, "", "", "localhost"), 0},
      {"basic", 1, Proxy(0, ProxyInfo::AUTH_BASIC, "alice", "secret"), 0},
      {"scheme outside the named ones is automatic", 1,
       Proxy(0, static_cast<ProxyInfo::AuthType>(9), "alice", "secret"), 0},
      {"wrong password", 1, Proxy(0, ProxyInfo::AUTH_BASIC, "alice", "bad"), ERR_IO},
      {"NTLMv2", 2, Proxy(0, ProxyInfo::AUTH_NTLMv2, "bob", "pw"), 0},
      {"NTLMv1", 2, Proxy(0, ProxyInfo::AUTH_NTLMv1, "bob", "pw"), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint16_t port = 0;
    if (c.peer == 2) {
      proxytest::SquidPeer* squid = SquidNtlm();
      LARKSPAN_REQUIRE_PEER(squid != nullptr, "squid did not start");
      port = squid->port();
    } else {
      proxytest::TinyproxyPeer* tp = Tinyproxy(c.peer == 1);
      LARKSPAN_REQUIRE_PEER(tp != nullptr, "tinyproxy did not start");
      port = tp->port();
    }
    ProxyInfo info = c.proxy_template;
    info.proxy_port = port;
    ProxyChannel ch(info);
    ASSERT_EQ(ch.Open("127.0.0.1", Target().port()), c.want);
    if (c.want == 0) {
      EXPECT_FALSE(ch.IsClosed());
      EXPECT_EQ(GetThrough(ch), kTargetReply);
    }
    ch.Close();
  }
}

TEST(ProxyChannelTest, RefusesBadTargetsAndUnreachableProxies) {
  ProxyChannel no_target(Proxy(3128, ProxyInfo::AUTH_NONE));
  EXPECT_EQ(no_target.Open(nullptr, 80), ERR_INVAL);
  EXPECT_EQ(no_target.Open("127.0.0.1", -1), ERR_INVAL);
  ProxyChannel closed(Proxy(proxytest::PickFreePort(), ProxyInfo::AUTH_NONE));
  EXPECT_EQ(closed.Open("127.0.0.1", 80), ERR_IO);
  EXPECT_TRUE(closed.IsClosed());
}

class TunnelChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LARKSPAN_REQUIRE_PEER(Cert().ok, "openssl could not make a certificate");
    tunnelendpoint::EndpointOptions options;
    options.cert_path = Cert().cert;
    options.key_path = Cert().key;
    options.tunnel_host = QUILTunnelGetHostName();
    ASSERT_TRUE(endpoint_.Start(options));
    tunnel_.use_tunnel = true;
    tunnel_.tunnel_ip = "127.0.0.1";
    tunnel_.tunnel_port = endpoint_.port();
  }
  tunnelendpoint::TunnelEndpoint endpoint_;
  TunnelInfo tunnel_;
};

TEST_F(TunnelChannelTest, OpensThenTalksTlsEndToEnd) {
  TlsPeer echo;
  TunnelChannel ch(tunnel_);
  Channel::SetVerifyCAPath(ustring(Cert().cert));
  ch.SetAllowUntrust(false);  // the endpoint's certificate is verified too
  ASSERT_EQ(ch.Open("127.0.0.1", echo.port()), 0);
  EXPECT_FALSE(ch.IsClosed());
  EXPECT_EQ(EchoOverTls(ch), "end to end");
  EXPECT_EQ(endpoint_.Statuses(), std::vector<int>{0});
}

TEST_F(TunnelChannelTest, FailuresOfEachStep) {
  TlsPeer silent(/*silent=*/true);
  struct Case {
    const char* name;
    std::string endpoint_ip;
    uint16_t endpoint_port;  // 0: the stand-in endpoint
    const char* target;
    int target_port;
    bool verify_with_other_ca;
    int want;
  };
  const Case kCases[] = {
      {"null target", "127.0.0.1", 0, nullptr, 1, false, ERR_INVAL},
      {"negative port", "127.0.0.1", 0, "127.0.0.1", -1, false, ERR_INVAL},
      {"endpoint given as a host name", "localhost", 0, "127.0.0.1", 1, false, ERR_IO},
      {"endpoint not listening", "127.0.0.1", proxytest::PickFreePort(), "127.0.0.1", 1, false, ERR_IO},
      {"endpoint certificate not trusted", "127.0.0.1", 0, "127.0.0.1", 1, true, ERR_IO},
      {"endpoint refuses the target", "127.0.0.1", 0, "192.0.2.10", 443, false, ERR_IO},
      {"endpoint that never answers", "127.0.0.1", silent.port(), "127.0.0.1", 1, false, ERR_IO},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TunnelInfo t = tunnel_;
    t.tunnel_ip = c.endpoint_ip;
    if (c.endpoint_port != 0) t.tunnel_port = c.endpoint_port;
    TunnelChannel ch(t);
    ch.SetTimeout(1);  // keeps the silent endpoint's case short
    Channel::SetVerifyCAPath(ustring(c.verify_with_other_ca ? "/nonexistent/ca.pem" : Cert().cert));
    ch.SetAllowUntrust(false);
    EXPECT_EQ(ch.Open(c.target, c.target_port), c.want);
    ch.Close();
  }
}

TEST_F(TunnelChannelTest, ProxyThenTunnelThenTlsEndToEnd) {
  proxytest::TinyproxyPeer* tp = Tinyproxy(true);
  LARKSPAN_REQUIRE_PEER(tp != nullptr, "tinyproxy did not start");
  TlsPeer echo;
  struct Case {
    const char* name;
    const char* password;
    int want;
  };
  const Case kCases[] = {{"basic accepted", "secret", 0}, {"proxy refuses", "wrong", ERR_IO}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ProxyTunnelChannel ch(Proxy(tp->port(), ProxyInfo::AUTH_BASIC, "alice", c.password), tunnel_);
    Channel::SetVerifyCAPath(ustring(Cert().cert));
    ch.SetAllowUntrust(false);
    ASSERT_EQ(ch.Open("127.0.0.1", echo.port()), c.want);
    if (c.want == 0) {
      EXPECT_EQ(EchoOverTls(ch), "end to end");
    }
    ch.Close();
  }
}

}  // namespace
